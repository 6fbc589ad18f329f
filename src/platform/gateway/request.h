// The request and reply object of the gateway: named text fields addressed by a 1-based
// index or by name (names compare without regard to case). One object serves as the request
// and, once the back office has answered with success, as its reply: the reply's fields then
// replace the request's, so a field the reply does not carry is absent (IndexOf gives 0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexra::platform::gateway {

struct Field {
  std::string name;
  std::string value;
  bool operator==(const Field&) const = default;
};

// Who is asking: stamped on every request sent.
struct Identity {
  std::string ProductName;
  std::string CompanyName;
  std::string EXEName;
  std::string LegalNotice;
  int Revision = 0;
  int Major = 0;
  int Minor = 0;
  bool operator==(const Identity&) const = default;
};

class Request {
 public:
  // State() of an object made from its schema.
  static constexpr int kReady = 2;
  // ErrorCode() of an object that is not ready.
  static constexpr int kInvalidSchema = 2;
  static constexpr int kSchemaNotFound = 3;

  // An empty request: no fields, not ready.
  Request() = default;
  // A ready request with one empty field per name, made from the schema at schema_path.
  static Request from_schema(std::string schema_name, std::string schema_path, const std::vector<std::string>& names);
  // A request the schema could not give: not ready, with the reason.
  static Request not_made(std::string schema_name, std::string schema_path, int error_code);
  // A ready request carrying the given fields (inbound requests).
  static Request with_fields(std::vector<Field> fields);

  // Index out of range: SetValue does nothing, GetValue and NameOf give "".
  void SetValue(int index, std::string value);
  std::string GetValue(int index) const;
  std::string NameOf(int index) const;
  // 1-based index of the first field of that name, 0 when there is none.
  int IndexOf(std::string_view name) const;
  // The value of the named field, "" when there is none.
  std::string ValueByName(std::string_view name) const;
  int Count() const { return static_cast<int>(fields_.size()); }
  int State() const { return state_; }
  int ErrorCode() const { return error_code_; }
  const std::string& SchemaPath() const { return schema_path_; }
  const std::string& schema_name() const { return schema_name_; }

  bool has(std::string_view name) const { return IndexOf(name) != 0; }
  const std::vector<Field>& fields() const { return fields_; }
  // The reply's fields take the place of the request's.
  void take_reply(std::vector<Field> reply) { fields_ = std::move(reply); }

 private:
  std::vector<Field> fields_;
  std::string schema_name_;
  std::string schema_path_;
  int state_ = 0;
  int error_code_ = 0;
};

}  // namespace vexra::platform::gateway
