/*
 * Turns a failed HTTP exchange with the back office into a gateway result code and words for the
 * log. failure_text maps each HttpFailure to kNoListener, kNoResponse or kFailed, and uses the
 * elapsed time to tell a time-out from a closed connection. When the HTTP library reports only a
 * connect failure, why_no_connection resolves the host and connects once more with plain sockets
 * to learn the errno. connect_errno_words and lookup_failure_words then turn that errno or
 * getaddrinfo code into words.
 */
#include "platform/gateway/failure_words.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/gateway/result_codes.h"

namespace vexra::platform::gateway {

std::string duration_words(std::chrono::milliseconds d) {
  // 30000 ms gives "30 s" and 300 ms gives "300 ms"; a zero duration gives "0 s".
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

FailureText failure_text(HttpFailure failure, const FailureContext& c) {
  const std::string within = "no answer within " + duration_words(c.timeout);
  // The library waits up to the time-out for each read or write: a failure that came sooner
  // is the other side closing.
  const bool timed_out = c.elapsed * 10 >= c.timeout * 9;
  // timed_out holds once elapsed reaches 90% of the time-out: with 30 s, 27 s counts as timed out
  // and 40 ms does not.
  switch (failure) {
    case HttpFailure::connect:
      // With no reason found, the words stop at "could not connect".
      return {kNoListener, "could not connect" + (c.connect_reason.empty() ? "" : ": " + c.connect_reason)};
    case HttpFailure::connect_timeout: return {kNoResponse, "could not connect: " + within};
    case HttpFailure::read:
      return {kNoResponse, timed_out ? within : "the connection was closed before the answer came"};
    case HttpFailure::write:
      return {kNoResponse, timed_out ? "the request could not be sent within " + duration_words(c.timeout)
                                     : "the connection was closed while the request was sent"};
    case HttpFailure::tls_handshake: return {kFailed, "the TLS handshake failed"};
    case HttpFailure::tls_certificates: return {kFailed, "the TLS certificates of this machine could not be loaded"};
    case HttpFailure::tls_verification: return {kFailed, "the back office's TLS certificate was not accepted"};
    case HttpFailure::cancelled: return {kFailed, "the request was cancelled"};
    case HttpFailure::redirects: return {kFailed, "too many redirects"};
    case HttpFailure::compression: return {kFailed, "the answer could not be unpacked"};
    case HttpFailure::local_address: return {kFailed, "the local address to connect from could not be used"};
    case HttpFailure::unknown: break;
  }
  // HttpFailure::unknown falls out of the switch to this catch-all.
  return {kFailed, "the request failed, for a reason the HTTP library does not give"};
}

std::string connect_errno_words(int error, std::chrono::milliseconds timeout) {
  switch (error) {
    case ECONNREFUSED: return "connection refused";
    case ENETUNREACH: return "network unreachable";
    case EHOSTUNREACH: return "host unreachable";
    case ETIMEDOUT: return "no answer within " + duration_words(timeout);
    case EACCES:
    case EPERM: return "connection not permitted";
    case ECONNRESET: return "connection reset";
    case EADDRNOTAVAIL: return "the address cannot be connected to";
    default: break;
  }
  std::string words = std::strerror(error);
  // Any other errno uses the C library's text with its first letter made small, so ENOBUFS reads
  // "no buffer space available".
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

std::string lookup_failure_words(int gai_code, const std::string& host) {
  switch (gai_code) {
    case EAI_NONAME:
    case EAI_NODATA: return "host " + host + " not found";
    case EAI_AGAIN: return "the name " + host + " could not be looked up now";
    case EAI_FAIL: return "the name server failed to look up " + host;
    default: break;
  }
  // Any other getaddrinfo code adds the library's own text after the host name.
  return "the name " + host + " could not be looked up: " + gai_strerror(gai_code);
}

namespace {

// errno of one connect to the address, waiting at most the time-out; 0 when it connected.
int connect_error(const addrinfo& a, std::chrono::milliseconds timeout) {
  // A non-blocking socket makes connect return EINPROGRESS at once, so poll can bound the wait by
  // the time-out.
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return errno;
  int error = 0;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
      socklen_t len = sizeof error;
      // poll giving 0 means nothing happened within the time-out. Otherwise SO_ERROR holds the
      // outcome of the connect, 0 when it succeeded, which poll alone does not tell.
      if (ready == 0) error = ETIMEDOUT;
      else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

std::string why_no_connection(const std::string& host, int port, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is always passed as digits, so no service-name look-up is made.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int looked_up = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  // EAI_SYSTEM puts the real cause in errno, which is worded like a connect error.
  if (looked_up == EAI_SYSTEM) {
    return "the name " + host + " could not be looked up: " + connect_errno_words(errno, timeout);
  }
  if (looked_up != 0) return lookup_failure_words(looked_up, host);
  int error = 0;
  // Each address that was found is tried in order until one connects; after that, error holds the
  // errno of the last address tried.
  for (const addrinfo* a = found; a; a = a->ai_next) {
    error = connect_error(*a, timeout);
    if (error == 0) break;
  }
  ::freeaddrinfo(found);
  // An empty string means the host could be reached this time.
  return error == 0 ? "" : connect_errno_words(error, timeout);
}

}  // namespace vexra::platform::gateway
