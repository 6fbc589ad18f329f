#include "platform/web/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>


namespace vexra::platform::web {

struct HttpServer::Impl {
  httplib::Server http;
  std::thread thread;
  HttpHandler handler;
  int port = 0;
};

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void serve(HttpServer::Impl& impl, const httplib::Request& req, httplib::Response& res) {
  HttpRequest in;
  in.method = req.method;
  in.path = req.path;
  for (const auto& [k, v] : req.params) in.query[k] = v;
  for (const auto& [k, v] : req.headers) in.headers[lower(k)] = v;
  in.body = req.body;
  HttpResponse out;
  try {
    out = impl.handler(in);
  } catch (...) {
    out = {500, "application/json", R"({"ok":false,"error":"internal error"})", {}};
  }
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  res.set_content(out.body, out.content_type);
}

}  // namespace

bool split_listen_address(const std::string& listen, std::string& host, int& port) {
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) return false;
  host = listen.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  const std::string digits = listen.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Result<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& listen, HttpHandler handler,
                                                      std::size_t max_body) {
  std::string host;
  int port = 0;
  if (!split_listen_address(listen, host, port)) {
    return Error(Errc::invalid_argument, "\"" + listen + "\" is not a host:port address");
  }
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->http.set_payload_max_length(max_body);
  Impl& self = *impl;
  auto route = [&self](const httplib::Request& req, httplib::Response& res) { serve(self, req, res); };
  impl->http.Get(".*", route);
  impl->http.Post(".*", route);
  const std::string bind_host = host == "localhost" ? "127.0.0.1" : host;
  if (port == 0) {
    impl->port = impl->http.bind_to_any_port(bind_host);
    if (impl->port < 0) return Error(Errc::io, "cannot listen on " + listen);
  } else {
    if (!impl->http.bind_to_port(bind_host, port)) return Error(Errc::io, "cannot listen on " + listen);
    impl->port = port;
  }
  impl->thread = std::thread([&self] { self.http.listen_after_bind(); });
  // A stop before the loop runs would be lost: wait until it does.
  for (int i = 0; i < 5000 && !self.http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::port() const { return impl_->port; }

void HttpServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace vexra::platform::web
