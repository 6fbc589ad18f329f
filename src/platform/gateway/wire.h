// The gateway's conversation on the wire: JSON bodies over HTTP, the same in both
// directions. Every call is a POST carrying "Authorization: Bearer <token>".
//
//   POST /vexra/v1/hello    {"identity":{...}}                         -> {"name":"<back office>"}
//   POST /vexra/v1/schema   {"name":"LKPPHouseholder1_0"}              -> {"name":..,"path":..,"fields":["SubID",..]}
//                                                                         or {"name":..,"path":..,"error":2|3}
//   POST /vexra/v1/schemas  {}                                         -> {"names":["LKPPHouseholder1_0",..]}
//   POST /vexra/v1/request  {"kind":1,"identity":{...},"schema":"..",
//                            "fields":[{"name":"SubID","value":"42"},..]} -> {"result":-1,"fields":[..]}
//
// The server speaks the first four to the back office, and listens for the last one (kind 3,
// ID updates), answering {"result":code}. An identity is {"product","company","exe","legal",
// "revision","major","minor"}. Field values are texts; their order is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::platform::gateway {

inline constexpr const char* kHelloPath = "/vexra/v1/hello";
inline constexpr const char* kSchemaPath = "/vexra/v1/schema";
inline constexpr const char* kSchemasPath = "/vexra/v1/schemas";
inline constexpr const char* kRequestPath = "/vexra/v1/request";
inline constexpr const char* kJsonType = "application/json";

// More fields than this, or a body larger than kMaxBody, is refused.
inline constexpr std::size_t kMaxFields = 1000;
inline constexpr std::size_t kMaxBody = 4u * 1024u * 1024u;

struct WireRequest {
  int kind = 0;
  Identity identity;
  std::string schema;
  std::vector<Field> fields;
};

struct WireReply {
  int result = 0;
  std::vector<Field> fields;
};

// Every decoder answers Errc::parse for a body that is not the JSON it expects.
std::string encode_hello(const Identity& identity);
Result<Identity> decode_hello(std::string_view body);
std::string encode_hello_answer(std::string_view back_office_name);
Result<std::string> decode_hello_answer(std::string_view body);

std::string encode_schema_query(std::string_view name);
Result<std::string> decode_schema_query(std::string_view body);
// A ready request gives its fields, one not made its error code.
std::string encode_schema_answer(const Request& schema);
Result<Request> decode_schema_answer(std::string_view body);

std::string encode_schema_list(const std::vector<std::string>& names);
Result<std::vector<std::string>> decode_schema_list(std::string_view body);

std::string encode_request(const WireRequest& request);
Result<WireRequest> decode_request(std::string_view body);
std::string encode_reply(const WireReply& reply);
Result<WireReply> decode_reply(std::string_view body);

// Compares in time that depends on the lengths only, not on where the texts differ.
bool tokens_equal(std::string_view a, std::string_view b);

// The token of an Authorization header value "Bearer <token>", or "" when it is not one.
std::string bearer_token(std::string_view header);

}  // namespace vexra::platform::gateway
