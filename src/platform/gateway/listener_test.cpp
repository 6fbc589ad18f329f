// The back office's listener against a hostile process on the machine: connections held
// idle, large bodies without the token, and a handler that throws.
#include "platform/gateway/listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/gateway/result_codes.h"
#include "platform/gateway/wire.h"
#include "support/raw_http.h"

namespace vexra::platform::gateway {
namespace {

using testing::http_request;
using testing::RawConnection;

// The token the test listener expects; send uses it unless told otherwise.
constexpr const char* kToken = "in-token";

std::string update_body() {
  WireRequest w;
  w.kind = kIdUpdateRequest;
  w.fields = {{"SubID", "OLD"}, {"APPNO", "NEW"}};
  return encode_request(w);
}

// A listener on a free loopback port. Its handler counts calls and throws for SubID "THROW", and
// its fault handler records what was thrown.
struct Listening {
  // These are atomic and mutex-guarded because both handlers run on the listener's own threads.
  std::atomic<int> served{0};
  std::mutex mutex;
  std::vector<std::string> faults;
  std::unique_ptr<Listener> listener;
  int port = 0;

  Listening() {
    auto started = Listener::start(
        "127.0.0.1:0", kToken,
        [this](int, const Request& r) {
          ++served;
          if (r.ValueByName("SubID") == "THROW") throw std::runtime_error("database gone");
          return kSuccess;
        },
        [this](const std::string& what) {
          std::lock_guard lock(mutex);
          faults.push_back(what);
        });
    if (!started) throw std::runtime_error(started.error().message);
    listener = std::move(*started);
    port = listener->port();
  }
  // Sends one POST to the request path with a bearer header and returns the parsed answer.
  RawConnection::Answer send(RawConnection& c, const std::string& body, const std::string& token = kToken) {
    c.send(http_request("POST", kRequestPath, port, body, "Authorization: Bearer " + token + "\r\n"));
    return c.answer();
  }
};

TEST(GatewayListener, ABackOfficeRequestIsAnsweredWhileConnectionsAreHeldIdle) {
  Listening l;
  std::vector<std::unique_ptr<RawConnection>> held;
  // Opens 64 connections that are never written to; the request sent after them must still be
  // served.
  for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<RawConnection>(l.port));
  RawConnection office(l.port);
  auto a = l.send(office, update_body());
  EXPECT_EQ(a.status, 200);
  auto reply = decode_reply(a.body);
  ASSERT_TRUE(reply.ok()) << a.body;
  EXPECT_EQ(reply->result, kSuccess);
  EXPECT_EQ(l.served, 1);
}

TEST(GatewayListener, WithoutTheTokenNoBodyIsRead) {
  Listening l;
  RawConnection c(l.port);
  // Declares a 4,000,000-byte body but sends none, so the answer can only come from the headers.
  c.send("POST " + std::string(kRequestPath) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong\r\n"
         "Content-Length: 4000000\r\n\r\n");
  EXPECT_EQ(c.answer().status, 401);
  // The listener closes the connection rather than waiting for the declared body.
  EXPECT_TRUE(c.closed_by_peer());
  RawConnection elsewhere(l.port);
  elsewhere.send("POST /other HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4000000\r\n\r\n");
  EXPECT_EQ(elsewhere.answer().status, 404);
  // Neither refused request reached the handler.
  EXPECT_EQ(l.served, 0);
}

// Another listener on the same address would take the back office's requests, token and all.
TEST(GatewayListener, TheAddressIsItsAlone) {
  Listening l;
  const std::string address = "127.0.0.1:" + std::to_string(l.port);
  // Binding the port the first listener holds must fail instead of sharing it.
  auto second = Listener::start(address, kToken, [](int, const Request&) { return kSuccess; });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, Errc::busy);
  EXPECT_EQ(second.error().message, "something else listens on " + address);
  RawConnection office(l.port);
  // The first listener still answers after the failed start.
  EXPECT_EQ(l.send(office, update_body()).status, 200);
}

TEST(GatewayListener, AHandlerThatThrowsIsAnswered500AndTold) {
  Listening l;
  WireRequest w;
  w.kind = kIdUpdateRequest;
  w.fields = {{"SubID", "THROW"}, {"APPNO", "NEW"}};
  RawConnection c(l.port);
  // The handler's exception becomes a 500, not a reply with a result code.
  EXPECT_EQ(l.send(c, encode_request(w)).status, 500);
  // on_fault ran on a listener thread, so the vector is read under the same mutex.
  std::lock_guard lock(l.mutex);
  ASSERT_EQ(l.faults.size(), 1u);
  EXPECT_NE(l.faults[0].find("database gone"), std::string::npos) << l.faults[0];
}

}  // namespace
}  // namespace vexra::platform::gateway
