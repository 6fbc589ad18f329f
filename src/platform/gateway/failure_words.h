// Why a request to the back office got no answer, in words for the log and the operator's
// box ("could not connect: connection refused", "no answer within 30 s"), with the result
// code that the failure stands for.
#pragma once

#include <chrono>
#include <string>

namespace vexra::platform::gateway {

// How an HTTP exchange failed before an answer came.
enum class HttpFailure {
  connect,            // no connection (connect_reason says why)
  connect_timeout,    // no connection within the time-out
  read,               // the answer did not come in full
  write,              // the request could not be sent in full
  tls_handshake,
  tls_certificates,   // this side's certificate store could not be read
  tls_verification,   // the back office's certificate was not accepted
  cancelled,
  redirects,
  compression,        // the answer could not be unpacked
  local_address,      // the local address to connect from could not be used
  unknown,
};

struct FailureContext {
  std::chrono::milliseconds timeout{0};
  std::chrono::milliseconds elapsed{0};  // from the start of the exchange to the failure
  std::string connect_reason;            // for HttpFailure::connect
};

struct FailureText {
  int code = 0;  // a gateway result code (result_codes.h)
  std::string words;
};

FailureText failure_text(HttpFailure failure, const FailureContext& context);

// A time-out in words: "30 s", or "300 ms" when it is no whole number of seconds.
std::string duration_words(std::chrono::milliseconds d);

// Why a connection could not be made, from a connect errno ("connection refused") or a name
// look-up's getaddrinfo code ("host backoffice.example not found").
std::string connect_errno_words(int error, std::chrono::milliseconds timeout);
std::string lookup_failure_words(int gai_code, const std::string& host);

// Tries the host and port once more, to say why the HTTP library could not connect. "" when
// the connection is made now.
std::string why_no_connection(const std::string& host, int port, std::chrono::milliseconds timeout);

}  // namespace vexra::platform::gateway
