// A plain HTTP listener for the operator console and the gateway: every request goes to one
// handler, which runs on the listener's own threads (several at once) and must hand work to
// whoever may serve it. The listener knows nothing of sessions or routes.
//
// A client that holds connections open or idle cannot keep others out: each connection waits
// a bounded time for its next request and must send each request within a bounded time;
// past the limits on connections (per peer address and in all), the one that has waited
// longest is cut off for the newcomer. A request's head is screened before its body is read:
// a body must come with its length (no chunks, no compression), within the size limit; an
// HTTP/1.1 request must name its Host. An answer given before the request was read to its
// end (a refusal, a head that cannot be parsed) closes the connection: nothing after it is
// taken for a request.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::web {

struct HttpRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // without the query
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::size_t content_length = 0;  // the body's length as its header gives it
  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Looks at a request's head before its body is read (`body` is empty). An answer given here
// goes back without the body being read, and the connection is closed after it.
using HttpScreen = std::function<std::optional<HttpResponse>(const HttpRequest& head)>;

// Splits "host:port" ("[v6]:port" for IPv6); false when it is not of that form.
bool split_listen_address(const std::string& listen, std::string& host, int& port);

// Whether the host names a loopback address.
bool is_loopback_host(const std::string& host);

// Whether a request's Host header names the listener on listen_host:port: the listen host
// itself, localhost, 127.0.0.1, [::1] or the machine's own name, with the port (which an
// address on port 80 may leave out); on a wildcard listen host (0.0.0.0, ::) also any address
// literal. A page that reaches the listener under a name of its own (DNS rebinding) does not.
bool host_names_listener(const std::string& host_header, const std::string& listen_host, int port);

inline constexpr std::size_t kDefaultMaxBody = 4u * 1024u * 1024u;

struct HttpLimits {
  std::size_t max_body = kDefaultMaxBody;
  std::size_t max_head = 64 * 1024;                            // request line and headers
  std::chrono::milliseconds idle{2000};                        // for a connection's next request
  std::chrono::milliseconds request_read{10000};               // from a request's first byte to its last
  std::chrono::milliseconds write{5000};                       // for the peer to take the answer's bytes
  std::size_t connections = 96;                                // served at once, in all
  std::size_t connections_per_client = 48;                     // of them from one peer address
  std::size_t requests_per_connection = 100;
  // After an answer that ends the connection before the request was read to its end (a
  // refusal, a malformed head): what of the rest is read and dropped so that the client,
  // still sending, gets the answer; waiting at most `idle` for each next byte.
  std::size_t drain = 16u * 1024u * 1024u;
  std::chrono::milliseconds drain_time{5000};
  std::chrono::milliseconds worker_idle{15000};  // a thread with nothing to do for this long ends
};

struct HttpOptions {
  HttpLimits limits;
  // Refuses (421) a request whose Host header does not name the listener (host_names_listener).
  bool own_host_only = false;
  HttpScreen screen;
  // Told what a handler threw (it is answered 500); on the listener's threads.
  std::function<void(const std::string& what)> on_fault;
};

class HttpServer {
 public:
  // listen is "host:port"; port 0 takes a free one. The listener is the address's only
  // owner. Errc::invalid_argument for a bad address, Errc::busy when something else listens
  // there ("something else listens on <listen>"), Errc::io when it cannot be bound otherwise.
  static Result<std::unique_ptr<HttpServer>> start(const std::string& listen, HttpHandler handler,
                                                   HttpOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // The connections taken in and not yet ended (one cut off counts until its thread ends it).
  // A connection is taken in on a thread of its own, some time after its client connected.
  std::size_t connections() const;
  // Stops taking requests and waits for those being served. Also done on destruction.
  void stop();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexra::platform::web
