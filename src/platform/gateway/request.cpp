/*
 * Builds gateway request objects in three ways: from a schema's field names, as a failed schema
 * lookup, or from received fields. It gives 1-based, bounds-checked, case-insensitive access to
 * their fields.
 */
#include "platform/gateway/request.h"

#include "platform/text/case.h"

namespace vexra::platform::gateway {

Request Request::from_schema(std::string schema_name, std::string schema_path, const std::vector<std::string>& names) {
  Request r;
  r.schema_name_ = std::move(schema_name);
  r.schema_path_ = std::move(schema_path);
  for (const auto& n : names) r.fields_.push_back({n, ""});
  // Only the from_schema and with_fields paths mark the object ready; not_made keeps state 0 and
  // no fields.
  r.state_ = kReady;
  return r;
}

Request Request::not_made(std::string schema_name, std::string schema_path, int error_code) {
  Request r;
  r.schema_name_ = std::move(schema_name);
  r.schema_path_ = std::move(schema_path);
  r.error_code_ = error_code;
  return r;
}

Request Request::with_fields(std::vector<Field> fields) {
  Request r;
  r.fields_ = std::move(fields);
  r.state_ = kReady;
  return r;
}

void Request::SetValue(int index, std::string value) {
  // Index 1 is fields_[0]; 0, negatives and anything past Count() are ignored.
  if (index >= 1 && index <= Count()) fields_[static_cast<std::size_t>(index - 1)].value = std::move(value);
}

std::string Request::GetValue(int index) const {
  return index >= 1 && index <= Count() ? fields_[static_cast<std::size_t>(index - 1)].value : std::string();
}

std::string Request::NameOf(int index) const {
  return index >= 1 && index <= Count() ? fields_[static_cast<std::size_t>(index - 1)].name : std::string();
}

int Request::IndexOf(std::string_view name) const {
  // A linear scan; when two fields share a name, the first one wins.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (text::iequals(fields_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}

// A missing name gives IndexOf 0, which GetValue turns into "".
std::string Request::ValueByName(std::string_view name) const { return GetValue(IndexOf(name)); }

}  // namespace vexra::platform::gateway
