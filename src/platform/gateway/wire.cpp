/*
 * Converts the gateway's messages to and from JSON. Each encode_ function dumps an ordered object.
 * Each decode_ function first passes the body through parse, which caps its size and requires an
 * object, then reads keys with text_of and int_of. Those helpers accept an absent key and keep the
 * default, so each decoder checks contains() itself for the keys it requires. Any wrong type gives
 * an Errc::parse error, never an exception. tokens_equal and bearer_token serve the listener's
 * token check.
 */
#include "platform/gateway/wire.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vexra::platform::gateway {

using json = nlohmann::ordered_json;

namespace {

Result<json> parse(std::string_view body) {
  // Checked before parsing, so an oversized body is never parsed.
  if (body.size() > kMaxBody) return Error(Errc::parse, "body of " + std::to_string(body.size()) + " bytes");
  // With no callback and exceptions off, malformed JSON yields a discarded value instead of
  // throwing.
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Error(Errc::parse, "not a JSON object");
  return j;
}

Error bad(const std::string& what) { return Error(Errc::parse, what); }

bool text_of(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;  // absent: keeps the default
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Rejects fractional numbers and values outside a 32-bit int; for example, 3000000000 gives false
// and the caller's error.
bool int_of(const json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_integer()) return false;
  auto v = it->get<long long>();
  if (v < -2147483648LL || v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

json identity_json(const Identity& i) {
  return json{{"product", i.ProductName}, {"company", i.CompanyName}, {"exe", i.EXEName}, {"legal", i.LegalNotice},
              {"revision", i.Revision},   {"major", i.Major},         {"minor", i.Minor}};
}

// An absent identity gives a default Identity; inside it, absent keys keep their defaults too.
Result<Identity> identity_of(const json& j) {
  Identity i;
  auto it = j.find("identity");
  if (it == j.end()) return i;
  const json& o = *it;
  if (!o.is_object() || !text_of(o, "product", i.ProductName) || !text_of(o, "company", i.CompanyName) ||
      !text_of(o, "exe", i.EXEName) || !text_of(o, "legal", i.LegalNotice) || !int_of(o, "revision", i.Revision) ||
      !int_of(o, "major", i.Major) || !int_of(o, "minor", i.Minor)) {
    return bad("identity is not an object of texts and numbers");
  }
  return i;
}

json fields_json(const std::vector<Field>& fields) {
  json a = json::array();
  for (const auto& f : fields) a.push_back(json{{"name", f.name}, {"value", f.value}});
  return a;
}

Result<std::vector<Field>> fields_of(const json& j) {
  std::vector<Field> out;
  auto it = j.find("fields");
  if (it == j.end()) return out;
  if (!it->is_array()) return bad("fields is not an array");
  if (it->size() > kMaxFields) return bad("more than " + std::to_string(kMaxFields) + " fields");
  for (const auto& f : *it) {
    Field field;
    // "name" is required, but "value" may be missing, giving "".
    if (!f.is_object() || !f.contains("name") || !text_of(f, "name", field.name) || !text_of(f, "value", field.value)) {
      return bad("a field is not {\"name\":text,\"value\":text}");
    }
    out.push_back(std::move(field));
  }
  return out;
}

}  // namespace

std::string encode_hello(const Identity& identity) { return json{{"identity", identity_json(identity)}}.dump(); }

Result<Identity> decode_hello(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  return identity_of(*j);
}

std::string encode_hello_answer(std::string_view back_office_name) {
  return json{{"name", std::string(back_office_name)}}.dump();
}

Result<std::string> decode_hello_answer(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  std::string name;
  if (!j->contains("name") || !text_of(*j, "name", name)) return bad("no back-office name");
  return name;
}

std::string encode_schema_query(std::string_view name) { return json{{"name", std::string(name)}}.dump(); }

Result<std::string> decode_schema_query(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  std::string name;
  if (!j->contains("name") || !text_of(*j, "name", name)) return bad("no schema name");
  return name;
}

std::string encode_schema_answer(const Request& schema) {
  json j{{"name", schema.schema_name()}, {"path", schema.SchemaPath()}};
  if (schema.State() == Request::kReady) {
    json names = json::array();
    for (const auto& f : schema.fields()) names.push_back(f.name);
    j["fields"] = names;
  } else {
    j["error"] = schema.ErrorCode();
  }
  return j.dump();
}

Result<Request> decode_schema_answer(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  std::string name, path;
  int error = 0;
  if (!text_of(*j, "name", name) || !text_of(*j, "path", path) || !int_of(*j, "error", error)) {
    return bad("schema answer with a bad name, path or error");
  }
  // An "error" key wins: the answer becomes not-made even if it also carries fields. Presence is
  // tested with contains because int_of leaves error at 0 when the key is absent.
  if (j->contains("error")) return Request::not_made(name, path, error);
  auto it = j->find("fields");
  // A ready answer must carry an array. An empty array is accepted and gives a ready request with
  // no fields.
  if (it == j->end() || !it->is_array() || it->size() > kMaxFields) return bad("schema answer without fields");
  std::vector<std::string> names;
  for (const auto& n : *it) {
    if (!n.is_string()) return bad("a schema field name is not a text");
    names.push_back(n.get<std::string>());
  }
  return Request::from_schema(name, path, names);
}

std::string encode_schema_list(const std::vector<std::string>& names) { return json{{"names", names}}.dump(); }

Result<std::vector<std::string>> decode_schema_list(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  auto it = j->find("names");
  if (it == j->end() || !it->is_array()) return bad("no names");
  std::vector<std::string> out;
  for (const auto& n : *it) {
    if (!n.is_string()) return bad("a schema name is not a text");
    out.push_back(n.get<std::string>());
  }
  return out;
}

std::string encode_request(const WireRequest& request) {
  return json{{"kind", request.kind},
              {"identity", identity_json(request.identity)},
              {"schema", request.schema},
              {"fields", fields_json(request.fields)}}
      .dump();
}

Result<WireRequest> decode_request(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  WireRequest r;
  // kind is required; schema, identity and fields may all be absent and keep their defaults.
  if (!j->contains("kind") || !int_of(*j, "kind", r.kind)) return bad("no request kind");
  if (!text_of(*j, "schema", r.schema)) return bad("schema is not a text");
  auto identity = identity_of(*j);
  VEXRA_TRY(identity);
  r.identity = *identity;
  auto fields = fields_of(*j);
  VEXRA_TRY(fields);
  r.fields = std::move(*fields);
  return r;
}

std::string encode_reply(const WireReply& reply) {
  json j{{"result", reply.result}};
  // An empty field list is left out; decode_reply reads the absent key as no fields, so the round
  // trip holds.
  if (!reply.fields.empty()) j["fields"] = fields_json(reply.fields);
  return j.dump();
}

Result<WireReply> decode_reply(std::string_view body) {
  auto j = parse(body);
  VEXRA_TRY(j);
  WireReply r;
  if (!j->contains("result") || !int_of(*j, "result", r.result)) return bad("no result code");
  auto fields = fields_of(*j);
  VEXRA_TRY(fields);
  r.fields = std::move(*fields);
  return r;
}

bool tokens_equal(std::string_view a, std::string_view b) {
  // A length mismatch sets diff from the start, yet the loop still runs over the longer length.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  // Every byte is compared with no early exit, so the time depends on the lengths, not on where
  // the tokens first differ. For example, "abc" against "abd" ORs in 'c'^'d' = 7 and yields false.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

std::string bearer_token(std::string_view header) {
  constexpr std::string_view kBearer = "Bearer ";
  // Exactly "Bearer " with nothing after it, or any other scheme or case, gives "".
  if (header.size() <= kBearer.size() || header.substr(0, kBearer.size()) != kBearer) return "";
  return std::string(header.substr(kBearer.size()));
}

}  // namespace vexra::platform::gateway
