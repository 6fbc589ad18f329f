/*
 * Checks that each HTTP failure gives the expected words and result code, with timeouts and
 * elapsed times chosen on both sides of the time-out. It also covers errno and getaddrinfo codes
 * in words, and runs why_no_connection against a loopback port that nobody listens on.
 */
#include "platform/gateway/failure_words.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gateway/result_codes.h"

namespace vexra::platform::gateway {
namespace {

using std::chrono::milliseconds;

// The read and write rows come in pairs: elapsed just past the time-out reads as no answer in
// time, and a few milliseconds reads as the other side closing.
TEST(GatewayFailureWords, EachKindOfFailureInWordsWithItsResultCode) {
  struct Case {
    HttpFailure failure;
    milliseconds timeout, elapsed;
    const char* reason;
    int code;
    const char* words;
  } cases[] = {
      {HttpFailure::connect, milliseconds(10000), milliseconds(1), "connection refused", kNoListener,
       "could not connect: connection refused"},
      {HttpFailure::connect, milliseconds(10000), milliseconds(1), "", kNoListener, "could not connect"},
      {HttpFailure::connect_timeout, milliseconds(10000), milliseconds(10000), "", kNoResponse,
       "could not connect: no answer within 10 s"},
      {HttpFailure::read, milliseconds(30000), milliseconds(30002), "", kNoResponse, "no answer within 30 s"},
      {HttpFailure::read, milliseconds(300), milliseconds(301), "", kNoResponse, "no answer within 300 ms"},
      {HttpFailure::read, milliseconds(30000), milliseconds(40), "", kNoResponse,
       "the connection was closed before the answer came"},
      {HttpFailure::write, milliseconds(5000), milliseconds(5001), "", kNoResponse,
       "the request could not be sent within 5 s"},
      {HttpFailure::write, milliseconds(5000), milliseconds(3), "", kNoResponse,
       "the connection was closed while the request was sent"},
      {HttpFailure::tls_handshake, milliseconds(5000), milliseconds(3), "", kFailed, "the TLS handshake failed"},
      {HttpFailure::tls_verification, milliseconds(5000), milliseconds(3), "", kFailed,
       "the back office's TLS certificate was not accepted"},
      {HttpFailure::tls_certificates, milliseconds(5000), milliseconds(3), "", kFailed,
       "the TLS certificates of this machine could not be loaded"},
      {HttpFailure::unknown, milliseconds(5000), milliseconds(3), "", kFailed,
       "the request failed, for a reason the HTTP library does not give"},
  };
  for (const Case& c : cases) {
    // The reason reaches connect_reason, which only the HttpFailure::connect rows use.
    FailureContext context{c.timeout, c.elapsed, c.reason};
    const FailureText text = failure_text(c.failure, context);
    EXPECT_EQ(text.words, c.words);
    // The words are streamed after a failed code check so that the row is easy to find.
    EXPECT_EQ(text.code, c.code) << c.words;
  }
}

// ETIMEDOUT uses the time-out passed in, 10000 ms, so its words are "no answer within 10 s".
TEST(GatewayFailureWords, WhyAConnectionFailed) {
  struct Case {
    int error;
    const char* words;
  } errors[] = {{ECONNREFUSED, "connection refused"},   {ENETUNREACH, "network unreachable"},
                {EHOSTUNREACH, "host unreachable"},     {ETIMEDOUT, "no answer within 10 s"},
                {EACCES, "connection not permitted"},   {ENOBUFS, "no buffer space available"}};
  // ENOBUFS has no case of its own and checks the strerror path with its small first letter.
  for (const Case& c : errors) EXPECT_EQ(connect_errno_words(c.error, milliseconds(10000)), c.words);
  // EAI_NONAME and EAI_AGAIN each have their own words with the host name in them.
  EXPECT_EQ(lookup_failure_words(EAI_NONAME, "office.example"), "host office.example not found");
  EXPECT_EQ(lookup_failure_words(EAI_AGAIN, "office.example"), "the name office.example could not be looked up now");
}

// A loopback port that was just closed: nobody listens there.
TEST(GatewayFailureWords, AClosedLoopbackPortRefuses) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t len = sizeof at;
  // getsockname reads back the port the kernel chose.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len), 0);
  ::close(fd);
  EXPECT_EQ(why_no_connection("127.0.0.1", ntohs(at.sin_port), milliseconds(2000)), "connection refused");
}

}  // namespace
}  // namespace vexra::platform::gateway
