// A plain HTTP listener for the operator console: every request goes to one handler, which
// runs on the listener's own threads (several at once) and must hand work to whoever may
// serve it. The listener knows nothing of sessions or routes.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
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

// Splits "host:port" ("[v6]:port" for IPv6); false when it is not of that form.
bool split_listen_address(const std::string& listen, std::string& host, int& port);

// Whether the host names a loopback address.
bool is_loopback_host(const std::string& host);

inline constexpr std::size_t kDefaultMaxBody = 4u * 1024u * 1024u;

class HttpServer {
 public:
  // listen is "host:port"; port 0 takes a free one. Errc::invalid_argument for a bad
  // address, Errc::io when it cannot be bound. A larger body than max_body is refused.
  static Result<std::unique_ptr<HttpServer>> start(const std::string& listen, HttpHandler handler,
                                                   std::size_t max_body = kDefaultMaxBody);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // Stops taking requests and waits for those being served. Also done on destruction.
  void stop();

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexra::platform::web
