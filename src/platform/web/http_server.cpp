#include "platform/web/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/web/connection_table.h"
#include "platform/web/socket_stream.h"
#include "platform/web/worker_pool.h"
#include "platform/text/case.h"

namespace vexra::platform::web {

namespace {

// The connection a listener thread serves now, for the routing hooks.
struct Connection {
  ConnectionTable::Slot* slot = nullptr;
  SocketStream* stream = nullptr;
  bool close = false;  // its request was refused before its body was read
};
thread_local Connection* current = nullptr;

// httplib's parser and writer on connections served our way (see the header).
class Engine : public httplib::Server {
 public:
  Engine(const HttpLimits& limits, ConnectionTable& table) : limits_(limits), table_(table) {}
  // The library listens with a backlog of 5: a burst of connections (64 opened at once) would
  // have the rest dropped and their clients retrying for seconds.
  void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve_connection(int fd);

  const HttpLimits& limits_;
  ConnectionTable& table_;
};

std::string peer_of(int fd) {
  SocketStream probe(fd, std::chrono::milliseconds(0));
  std::string ip;
  int port = 0;
  probe.get_remote_ip_and_port(ip, port);
  return ip;
}

}  // namespace

struct HttpServer::Impl {
  HttpHandler handler;
  HttpOptions options;
  ConnectionTable table;
  Engine http;
  std::thread thread;
  std::string host;  // as the listen address gives it
  int port = 0;

  Impl(HttpHandler h, HttpOptions o)
      : handler(std::move(h)),
        options(std::move(o)),
        table({options.limits.connections, options.limits.connections_per_client}),
        http(options.limits, table) {}
};

namespace {

bool Engine::process_and_close_socket(socket_t sock) {
  serve_connection(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void Engine::serve_connection(int fd) {
  ConnectionTable::Slot* slot = table_.admit(fd, peer_of(fd));
  if (!slot) {
    static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    return;
  }
  SocketStream stream(fd, limits_.write);
  Connection connection{slot, &stream, false};
  current = &connection;
  for (std::size_t n = 1; n <= limits_.requests_per_connection; ++n) {
    if (!table_.waiting(slot) || !stream.wait_for_request(limits_.idle)) break;
    stream.begin_request(SocketStream::Clock::now() + limits_.request_read, limits_.max_head);
    bool closed = false;
    const bool served = process_request(stream, n == limits_.requests_per_connection, closed, nullptr);
    if (!served || closed || connection.close || stream.broken() || table_.cut(slot)) break;
  }
  current = nullptr;
  table_.leave(slot);
}

HttpRequest head_of(const httplib::Request& req) {
  HttpRequest in;
  in.method = req.method;
  in.path = req.path;
  for (const auto& [k, v] : req.params) in.query[k] = v;
  for (const auto& [k, v] : req.headers) in.headers[text::ascii_lower(k)] = v;
  return in;
}

HttpResponse refusal(int status, const std::string& why) { return {status, "text/plain", why + "\n", {}}; }

bool sends_body(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

// The framing every request must have before its body is read; sets content_length.
std::optional<HttpResponse> check_framing(HttpRequest& head, std::size_t max_body) {
  if (head.headers.count("transfer-encoding")) return refusal(411, "A body must come with its length");
  const std::string encoding = text::ascii_lower(head.header("content-encoding"));
  if (!encoding.empty() && encoding != "identity") return refusal(415, "Compressed bodies are not taken");
  const auto length = head.headers.find("content-length");
  if (length == head.headers.end()) {
    if (sends_body(head.method)) return refusal(411, "A body must come with its length");
    return std::nullopt;
  }
  const std::string& digits = length->second;
  if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return refusal(400, "Bad Content-Length");
  }
  head.content_length = std::stoull(digits);
  if (head.content_length > 0 && !sends_body(head.method)) return refusal(400, "A " + head.method + " has no body");
  if (head.content_length > max_body) return refusal(413, "The body is too large");
  return std::nullopt;
}

void put(const HttpResponse& out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [k, v] : out.headers) res.set_header(k, v);
  res.set_content(out.body, out.content_type);
}

httplib::Server::HandlerResponse screen(HttpServer::Impl& impl, const httplib::Request& req, httplib::Response& res) {
  HttpRequest head = head_of(req);
  std::optional<HttpResponse> refused;
  // Two of them, and the parser and the checks below could read different ones.
  if (req.get_header_value_count("Content-Length") > 1 || req.get_header_value_count("Host") > 1) {
    refused = refusal(400, "A header is given twice");
  }
  if (!refused) refused = check_framing(head, impl.options.limits.max_body);
  if (!refused && impl.options.own_host_only && !host_names_listener(head.header("host"), impl.host, impl.port)) {
    refused = refusal(421, "This listener does not answer to that host name");
  }
  if (!refused && impl.options.screen) refused = impl.options.screen(head);
  if (!refused) {
    if (current) current->stream->allow(head.content_length);
    return httplib::Server::HandlerResponse::Unhandled;
  }
  // The body stays unread: the connection cannot carry another request.
  refused->headers.emplace_back("Connection", "close");
  if (current) current->close = true;
  put(*refused, res);
  return httplib::Server::HandlerResponse::Handled;
}

void serve(HttpServer::Impl& impl, const httplib::Request& req, httplib::Response& res) {
  if (current) impl.table.busy(current->slot);
  HttpRequest in = head_of(req);
  in.content_length = req.body.size();
  in.body = req.body;
  HttpResponse out;
  try {
    out = impl.handler(in);
  } catch (const std::exception& e) {
    if (impl.options.on_fault) impl.options.on_fault(in.method + " " + in.path + ": " + e.what());
    out = {500, "application/json", R"({"ok":false,"error":"internal error"})", {}};
  } catch (...) {
    if (impl.options.on_fault) impl.options.on_fault(in.method + " " + in.path + ": an unknown exception");
    out = {500, "application/json", R"({"ok":false,"error":"internal error"})", {}};
  }
  put(out, res);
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

namespace {

bool address_literal(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::string machine_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return text::ascii_lower(name);
}

}  // namespace

bool host_names_listener(const std::string& host_header, const std::string& listen_host, int port) {
  std::string host;
  int given_port = 80;
  if (!split_listen_address(host_header, host, given_port)) {
    // No port: only right on port 80. A bare IPv6 literal comes in brackets.
    host = host_header;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || host.find_first_of(":[]") != std::string::npos) return false;
  }
  if (given_port != port) return false;
  host = text::ascii_lower(host);
  const std::string own = text::ascii_lower(listen_host);
  if (host == own || host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  if (host == machine_name()) return true;
  return (own == "0.0.0.0" || own == "::") && address_literal(host);
}

Result<std::unique_ptr<HttpServer>> HttpServer::start(const std::string& listen, HttpHandler handler,
                                                      HttpOptions options) {
  std::string host;
  int port = 0;
  if (!split_listen_address(listen, host, port)) {
    return Error(Errc::invalid_argument, "\"" + listen + "\" is not a host:port address");
  }
  auto impl = std::make_unique<Impl>(std::move(handler), std::move(options));
  Impl& self = *impl;
  self.host = host;
  const HttpLimits& limits = self.options.limits;
  self.http.set_payload_max_length(limits.max_body);
  self.http.set_keep_alive_max_count(limits.requests_per_connection);
  // What the answers' Keep-Alive header tells the client.
  self.http.set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()));
  // Refused connections take a thread for a moment too.
  const std::size_t threads = limits.connections + 16;
  self.http.new_task_queue = [threads] { return new WorkerPool(threads); };
  self.http.set_pre_routing_handler(
      [&self](const httplib::Request& req, httplib::Response& res) { return screen(self, req, res); });
  auto route = [&self](const httplib::Request& req, httplib::Response& res) { serve(self, req, res); };
  self.http.Get(".*", route);
  self.http.Post(".*", route);
  const std::string bind_host = host == "localhost" ? "127.0.0.1" : host;
  if (port == 0) {
    self.port = self.http.bind_to_any_port(bind_host);
    if (self.port < 0) return Error(Errc::io, "cannot listen on " + listen);
  } else {
    if (!self.http.bind_to_port(bind_host, port)) return Error(Errc::io, "cannot listen on " + listen);
    self.port = port;
  }
  self.http.widen_backlog();
  self.thread = std::thread([&self] { self.http.listen_after_bind(); });
  // A stop before the loop runs would be lost: wait until it does.
  for (int i = 0; i < 5000 && !self.http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::port() const { return impl_->port; }

void HttpServer::stop() {
  if (!impl_->thread.joinable()) return;
  // Connections waiting for a request end now; those being answered finish first.
  impl_->table.close();
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace vexra::platform::web
