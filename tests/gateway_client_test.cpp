// The gateway client and listener over real HTTP, against the fake back office.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "fake_backoffice/fake_backoffice.h"
#include "platform/gateway/http_client.h"
#include "platform/gateway/listener.h"
#include "platform/gateway/result_codes.h"
#include "support/services.h"

namespace vexra::platform::gateway {
namespace {

using testing::FakeBackOffice;
using testing::FakeReply;

// Each test gets a fresh back office on a free port and two schema files: XMLSchema with three
// fields, and Bad with only an empty line.
class GatewayClient : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir_ / "schemas" / "XMLSchema.schema", "SUBID\nAPPNAME\nAPPNO\n");
    testing::write_file(dir_ / "schemas" / "Bad.schema", "\n");
    FakeBackOffice::Options o;
    o.schemas = dir_ / "schemas";
    auto office = FakeBackOffice::start(o);
    // Stops the test at once if the office could not start, since office_ would stay null.
    ASSERT_TRUE(office.ok()) << office.error().message;
    office_ = std::move(*office);
  }

  // Fields left empty in s are filled with this office's URL and token, so each case overrides
  // only what it tests. Returns null after a failed expectation when the client cannot be made.
  std::unique_ptr<HttpClient> client(Settings s = {}) {
    if (s.url.empty()) s.url = office_->url();
    if (s.token.empty()) s.token = office_->options().token;
    auto c = HttpClient::create(s);
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().message);
    return c.ok() ? std::move(*c) : nullptr;
  }

  // Positions follow XMLSchema's line order, 1 for SUBID and 2 for APPNAME; the test below shows
  // this is enough for kReady while APPNO is still empty.
  Request ready_request(HttpClient& c) {
    Request r = c.RequestFromSchema("XMLSchema");
    r.SetValue(1, "SUB7");
    r.SetValue(2, "Jo Bloggs");
    return r;
  }

  testing::TempDir dir_;
  std::unique_ptr<FakeBackOffice> office_;
};

TEST_F(GatewayClient, HelloSchemasAndARegistration) {
  auto c = client();
  c->identity.ProductName = "VexraServer";
  c->identity.Minor = 8;
  auto name = c->hello();
  ASSERT_TRUE(name.ok()) << name.error().message;
  EXPECT_EQ(*name, "Fake back office");
  ASSERT_EQ(office_->hellos().size(), 1u);
  EXPECT_EQ(office_->hellos()[0].ProductName, "VexraServer");

  Request r = ready_request(*c);
  ASSERT_EQ(r.State(), Request::kReady);
  EXPECT_EQ(r.SchemaPath(), (dir_ / "schemas" / "XMLSchema.schema").string());
  EXPECT_EQ(c->RequestFromSchema("LKNone").ErrorCode(), Request::kSchemaNotFound);
  // A missing schema still reports the path it was looked for at.
  EXPECT_EQ(c->RequestFromSchema("LKNone").SchemaPath(), (dir_ / "schemas" / "LKNone.schema").string());
  EXPECT_EQ(c->RequestFromSchema("Bad").ErrorCode(), Request::kInvalidSchema);
  EXPECT_EQ(c->schema_names(), (std::vector<std::string>{"Bad", "XMLSchema"}));

  // The reply replaces the request: only APPNO and what the back office adds.
  FakeReply reply;
  // With echo off, the reply holds only APPNO and the extra field, so APPNAME is gone from r after
  // sending.
  reply.echo = false;
  reply.app_no = "BC42";
  reply.extra = {{"Officer", "A. Clerk"}};
  office_->reply_with(reply);
  EXPECT_EQ(c->SendRequest(r, kRegisterRequest), kSuccess);
  EXPECT_EQ(r.ValueByName("APPNO"), "BC42");
  EXPECT_EQ(r.ValueByName("Officer"), "A. Clerk");
  EXPECT_FALSE(r.has("APPNAME"));
  auto sent = office_->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, kRegisterRequest);
  EXPECT_EQ(sent[0].schema, "XMLSchema");
  EXPECT_EQ(sent[0].value("APPNAME"), "Jo Bloggs");
  EXPECT_EQ(sent[0].identity.Minor, 8);
}

TEST_F(GatewayClient, EveryResultCodeComesBackAndLeavesTheRequest) {
  auto c = client();
  // Codes 0 through 11 each come back as they are. With echo on by default, r keeps its own
  // values, and no extra field appears.
  for (int code = 0; code <= 11; ++code) {
    office_->reply_with(FakeReply::with_result(code));
    Request r = ready_request(*c);
    EXPECT_EQ(c->SendRequest(r, kRegisterRequest), code);
    EXPECT_EQ(r.ValueByName("APPNAME"), "Jo Bloggs") << code;
    EXPECT_FALSE(r.has("Officer"));
  }
}

TEST_F(GatewayClient, NoAnswerInTimeNobodyListeningAndAWrongToken) {
  FakeReply late;
  late.delay = std::chrono::milliseconds(1500);
  office_->reply_with(late);
  // Each Settings differs from the default in one field; client() fills in the rest.
  Settings quick, nobody, wrong, tls;
  quick.timeout = std::chrono::milliseconds(300);
  nobody.url = "http://127.0.0.1:1";
  wrong.token = "not-the-token";
  tls.url = "https://" + office_->url().substr(7);  // the office speaks plain HTTP
  struct Case {
    const char* what;
    Settings settings;
    bool hello_refused;
    int result;
    const char* error_says;  // nullptr: not checked
  } cases[] = {
      {"no answer in time", quick, false, kNoResponse, "/vexra/v1/request: no answer within 300 ms"},
      {"nobody listening", nobody, true, kNoListener,
       "http://127.0.0.1:1/vexra/v1/request: could not connect: connection refused"},
      {"a wrong token", wrong, true, kFailed, "token"},
      {"no TLS at the other end", tls, true, kFailed, "/vexra/v1/request: the TLS handshake failed"},
  };
  // Requests are built with a working client, because the broken clients cannot fetch schemas.
  auto maker = client();  // a request is made where the schemas can be read, then sent
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client_of_case = client(c.settings);
    if (c.hello_refused) {
      EXPECT_FALSE(client_of_case->hello().ok());
    }
    Request r = ready_request(*maker);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_of_case->SendRequest(r, kRegisterRequest), c.result);
    // Every failure comes within 1400 ms, under the 1500 ms reply delay. So the timeout case shows
    // the client gave up rather than waited for the late reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    if (c.error_says) {
      EXPECT_NE(client_of_case->last_error().find(c.error_says), std::string::npos) << client_of_case->last_error();
    }
  }
  // Only the wrong-token case reaches the office with a bad token, once for hello and once for the
  // request. The quick case uses the right token.
  EXPECT_EQ(office_->refused(), 2) << "the wrong token's hello and request";
}

TEST_F(GatewayClient, NothingIsSentThatIsNotReady) {
  auto c = client();
  Request empty = c->NewRequest();
  EXPECT_EQ(c->SendRequest(empty, kRegisterRequest), kInvalidRequest);
  Request missing = c->RequestFromSchema("LKNone");
  // A request whose schema was not found counts as not ready, like an empty one, and reaches no
  // server.
  EXPECT_EQ(c->SendRequest(missing, kRegisterRequest), kInvalidRequest);
  EXPECT_TRUE(office_->requests().empty());
}

TEST_F(GatewayClient, ALocalSchemaFolderIsReadInsteadOfAsking) {
  testing::write_file(dir_ / "local" / "LKPPHouseholder1_0.schema", "SubID\nRefNum\n");
  Settings local;
  local.schema_folder = dir_ / "local";
  auto c = client(local);
  // Two fields, one per line of the local file.
  EXPECT_EQ(c->RequestFromSchema("LKPPHouseholder1_0").Count(), 2);
  EXPECT_EQ(c->RequestFromSchema("XMLSchema").ErrorCode(), Request::kSchemaNotFound);
  EXPECT_EQ(c->schema_names(), std::vector<std::string>{"LKPPHouseholder1_0"});
  // The office's schemas are not seen, and none are asked of it.
  EXPECT_TRUE(office_->schemas_asked().empty());
}

TEST(GatewayUrl, OnlyHttpUrlsMakeAClient) {
  for (const char* bad : {"", "127.0.0.1:8480", "ftp://host/", "http://", "file:///x"}) {
    Settings s;
    s.url = bad;
    EXPECT_FALSE(HttpClient::create(s).ok()) << bad;
  }
}

TEST(GatewayListener, OnlyTheTokenGetsIn) {
  std::atomic<int> served{0};
  auto listener = Listener::start("127.0.0.1:0", "in-token", [&](int kind, const Request& r) {
    ++served;
    // Succeeds only for an ID update whose APPNO is NEW, so a request of kind 1 proves the kind
    // reaches the handler.
    return kind == kIdUpdateRequest && r.ValueByName("APPNO") == "NEW" ? kSuccess : kInvalidRequest;
  });
  ASSERT_TRUE(listener.ok()) << listener.error().message;
  const std::string url = "http://127.0.0.1:" + std::to_string((*listener)->port());
  const std::vector<Field> update{{"SubID", "OLD"}, {"APPNO", "NEW"}};

  EXPECT_EQ(FakeBackOffice::send_request(url, "in-token", kIdUpdateRequest, update).value_or(99), kSuccess);
  EXPECT_EQ(FakeBackOffice::send_request(url, "in-token", 1, update).value_or(99), kInvalidRequest);
  // Tokens close to the right one (empty, a prefix, a longer one, another case) are each refused
  // as Errc::refused and never reach the handler, so served stays 2.
  for (const char* token : {"", "in-toke", "in-token2", "IN-TOKEN"}) {
    auto r = FakeBackOffice::send_request(url, token, kIdUpdateRequest, update);
    ASSERT_FALSE(r.ok()) << token;
    EXPECT_EQ(r.error().code, Errc::refused) << token;
  }
  EXPECT_EQ(served, 2);
  (*listener)->stop();
  // Once stopped, nothing answers; the 2 s timeout keeps the case short.
  EXPECT_FALSE(FakeBackOffice::send_request(url, "in-token", kIdUpdateRequest, update, std::chrono::seconds(2)).ok());

  // A listener refuses to bind to every interface and refuses an empty token.
  EXPECT_FALSE(Listener::start("0.0.0.0:0", "in-token", [](int, const Request&) { return 0; }).ok());
  EXPECT_FALSE(Listener::start("127.0.0.1:0", "", [](int, const Request&) { return 0; }).ok());
}

}  // namespace
}  // namespace vexra::platform::gateway
