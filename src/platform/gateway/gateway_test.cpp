/*
 * Checks the gateway pieces the client is built on. These are schema files (their format, reading
 * them from a folder, and listing their names), Request field access, the JSON wire encoding and
 * the garbage it refuses, and the helpers for tokens and listen addresses.
 */
#include <gtest/gtest.h>

#include "platform/gateway/listener.h"
#include "platform/gateway/schema_file.h"
#include "platform/gateway/wire.h"
#include "support/services.h"

namespace vexra::platform::gateway {
namespace {

TEST(GatewaySchema, FileFormat) {
  // The text shows the format: lines starting with '#' are comments, CR LF and surrounding spaces
  // are removed, blank lines are skipped, and spaces inside a name such as "Date Submitted" are
  // kept.
  auto ok = parse_schema("# a comment\r\n SubID \r\n\r\nRefNum\n#APPNO\nDate Submitted");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(*ok, (std::vector<std::string>{"SubID", "RefNum", "Date Submitted"}));
  struct Bad {
    const char* text;
    const char* why;
  };
  // The bad cases are an empty file, a file with only comments, a name given twice in different
  // case, a control character, and a 65-character name.
  for (const Bad& b : {Bad{"", "no field"}, Bad{"# only a comment\n\n", "no field"},
                       Bad{"SubID\nsubid\n", "named twice"}, Bad{"Sub\x01ID\n", "not a field name"},
                       Bad{"A234567890123456789012345678901234567890123456789012345678901234X\n", "not a field name"}}) {
    auto r = parse_schema(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    // Each refusal must say why in its message, and the second string of each case is looked for
    // in it.
    EXPECT_NE(r.error().message.find(b.why), std::string::npos) << r.error().message;
  }
}

TEST(GatewaySchema, RequestFromTheFolder) {
  testing::TempDir dir;
  // A schema called N is read from the file N.schema in the folder.
  testing::write_file(dir / "LKPPHouseholder1_0.schema", "SubID\nRefNum\n");
  testing::write_file(dir / "Broken.schema", "SubID\nSUBID\n");
  testing::write_file(dir / "notes.txt", "x\n");

  Request ready = request_from_schema_file(dir.path(), "LKPPHouseholder1_0");
  EXPECT_EQ(ready.State(), Request::kReady);
  EXPECT_EQ(ready.Count(), 2);
  // SchemaPath is the full path of the file that was read.
  EXPECT_EQ(ready.SchemaPath(), (dir / "LKPPHouseholder1_0.schema").string());

  std::string why;
  // why receives the reason the request could not be made.
  Request missing = request_from_schema_file(dir.path(), "LKNone", &why);
  EXPECT_NE(missing.State(), Request::kReady);
  EXPECT_EQ(missing.ErrorCode(), Request::kSchemaNotFound);
  // A missing schema still names the file that was looked for.
  EXPECT_EQ(missing.SchemaPath(), (dir / "LKNone.schema").string());
  EXPECT_EQ(request_from_schema_file(dir.path(), "Broken").ErrorCode(), Request::kInvalidSchema);
  // A name that would leave the folder is never looked for.
  for (const char* name : {"../LKPPHouseholder1_0", "a/b", "", "LK.x", "LK x"}) {
    Request r = request_from_schema_file(dir.path(), name);
    EXPECT_EQ(r.ErrorCode(), Request::kInvalidSchema) << name;
    EXPECT_EQ(r.SchemaPath(), "") << name;
  }
  // The names come back sorted, and Broken is listed even though it cannot be read as a schema.
  EXPECT_EQ(schema_names_in(dir.path()), (std::vector<std::string>{"Broken", "LKPPHouseholder1_0"}));
}

TEST(GatewayRequest, FieldsByIndexAndName) {
  // from_schema takes the schema name, its path and the field names.
  Request r = Request::from_schema("S", "/s", {"SubID", "APPNO"});
  // IndexOf ignores case and counts from 1, so APPNO is 2 and a field that is not there gives 0.
  EXPECT_EQ(r.IndexOf("appno"), 2);
  EXPECT_EQ(r.IndexOf("RefNum"), 0);
  r.SetValue(2, "BC1");
  r.SetValue(0, "ignored");
  r.SetValue(3, "ignored");
  EXPECT_EQ(r.ValueByName("APPNO"), "BC1");
  EXPECT_EQ(r.NameOf(1), "SubID");
  EXPECT_EQ(r.GetValue(9), "");
  // A reply takes the request's place: what it lacks is absent.
  r.take_reply({{"APPNO", "BC2"}});
  EXPECT_EQ(r.Count(), 1);
  EXPECT_FALSE(r.has("SubID"));
  // A default-constructed Request has state 0, which is not kReady.
  EXPECT_EQ(Request().State(), 0);
}

TEST(GatewayWire, RequestsRoundTripAndGarbageIsRefused) {
  // The field values hold a non-ASCII letter and quotes, so the encoding must escape them and give
  // them back unchanged.
  WireRequest w{3, {"VexraServer", "Korvane Ltd", "VexraServer", "", 88, 6, 8}, "XMLSchema",
                {{"SubID", "ü 'x'"}, {"APPNO", ""}}};
  auto back = decode_request(encode_request(w));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->kind, 3);
  EXPECT_EQ(back->identity, w.identity);
  EXPECT_EQ(back->fields, w.fields);
  // A reply is a result code (-1 here, success) with fields.
  auto reply = decode_reply(encode_reply({-1, {{"APPNO", "BC7"}}}));
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->result, -1);
  EXPECT_EQ(reply->fields.size(), 1u);

  // The refused cases are: empty text, a top-level array, no kind, kind as a string, fields as an
  // object, a value that is a number, a field with no name, and a kind too big for an int.
  for (const char* bad : {"", "[]", "{\"fields\":[]}", "{\"kind\":\"3\"}", "{\"kind\":3,\"fields\":{}}",
                          "{\"kind\":3,\"fields\":[{\"name\":\"A\",\"value\":1}]}",
                          "{\"kind\":3,\"fields\":[{\"value\":\"x\"}]}", "{\"kind\":99999999999}"}) {
    EXPECT_FALSE(decode_request(bad).ok()) << bad;
  }
  std::string many = "{\"kind\":3,\"fields\":[";
  // kMaxFields + 1 well-formed fields, one more than the limit, must be refused.
  for (std::size_t i = 0; i <= kMaxFields; ++i) many += std::string(i ? "," : "") + "{\"name\":\"a\",\"value\":\"b\"}";
  EXPECT_FALSE(decode_request(many + "]}").ok());

  Request schema = Request::from_schema("LKX", "/s/LKX.schema", {"A", "B"});
  // A schema answer keeps the schema's path as well as its fields.
  auto answered = decode_schema_answer(encode_schema_answer(schema));
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(answered->Count(), 2);
  EXPECT_EQ(answered->SchemaPath(), "/s/LKX.schema");
  // A schema that could not be made keeps its error code, here 3, across the wire.
  auto missing = decode_schema_answer(encode_schema_answer(Request::not_made("LKY", "/s/LKY.schema", 3)));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->ErrorCode(), 3);
}

TEST(GatewayWire, TokensAndAddresses) {
  EXPECT_TRUE(tokens_equal("s3cret", "s3cret"));
  // Tokens must match exactly, including case and length, and an empty token matches nothing.
  for (const char* other : {"", "s3cre", "s3cret!", "S3cret", "x3cret"}) EXPECT_FALSE(tokens_equal("s3cret", other)) << other;
  EXPECT_EQ(bearer_token("Bearer abc"), "abc");
  // The "Bearer " prefix must be written with a capital B, and a header with no token after it
  // gives "".
  EXPECT_EQ(bearer_token("bearer abc"), "");
  EXPECT_EQ(bearer_token("Bearer "), "");

  std::string host;
  int port = 0;
  // The brackets around an IPv6 host are taken off.
  ASSERT_TRUE(split_listen_address("[::1]:8471", host, port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, 8471);
  // The refused cases are: no colon, no host, no port, a port above 65535, and a port that is not
  // all digits.
  for (const char* bad : {"8471", ":8471", "127.0.0.1:", "127.0.0.1:99999", "127.0.0.1:8a"})
    EXPECT_FALSE(split_listen_address(bad, host, port)) << bad;
  // Any 127.x.x.x address counts as loopback, as do ::1 and localhost; wildcard addresses, private
  // addresses, other names and an empty host do not.
  for (const char* loop : {"127.0.0.1", "127.8.9.10", "::1", "localhost"}) EXPECT_TRUE(is_loopback_host(loop)) << loop;
  for (const char* wide : {"0.0.0.0", "10.0.0.1", "::", "example.org", ""}) EXPECT_FALSE(is_loopback_host(wide)) << wide;
}

}  // namespace
}  // namespace vexra::platform::gateway
