#include "platform/web/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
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
  bool screened = false;  // the request's head was read and screened
  bool close = false;     // its request was refused before its body was read
  std::optional<std::size_t> unread;  // the refused request's body, when its length is known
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
  // After an answer that ends the connection while the client may still be sending: the
  // answer goes out and the rest is read and dropped (a bounded amount, for a bounded time),
  // so that closing does not reset the connection before the client has read the answer.
  void drain(int fd, SocketStream& stream, const Connection& connection, ConnectionTable::Slot* slot);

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
  Connection connection{slot, &stream, false, false, std::nullopt};
  current = &connection;
  for (std::size_t n = 1; n <= limits_.requests_per_connection; ++n) {
    if (!table_.waiting(slot) || !stream.wait_for_request(limits_.idle)) break;
    stream.begin_request(SocketStream::Clock::now() + limits_.request_read, limits_.max_head);
    connection.screened = false;
    bool closed = false;
    const bool served = process_request(stream, n == limits_.requests_per_connection, closed, nullptr);
    // A head the parser could not take: where it ended, and so where the next request
    // begins, is unknown.
    if (served && !connection.screened) connection.close = true;
    if (connection.close) {
      drain(fd, stream, connection, slot);
      break;
    }
    if (!served || closed || stream.broken() || table_.cut(slot)) break;
  }
  current = nullptr;
  table_.leave(slot);
}

void Engine::drain(int fd, SocketStream& stream, const Connection& connection, ConnectionTable::Slot* slot) {
  // Waiting, it may be cut off for a newcomer or by a stop, which ends the drain.
  if (!table_.waiting(slot)) return;
  ::shutdown(fd, SHUT_WR);
  std::size_t left = limits_.drain;
  if (connection.unread) left = std::min(left, *connection.unread - std::min(*connection.unread, stream.buffered()));
  const auto until = SocketStream::Clock::now() + limits_.drain_time;
  char scrap[16384];
  while (left > 0) {
    const auto now = SocketStream::Clock::now();
    if (now >= until) break;
    const auto wait = std::min<SocketStream::Clock::duration>(until - now, limits_.idle);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1) <= 0) {
      break;
    }
    const ssize_t n = ::recv(fd, scrap, std::min(sizeof scrap, left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left -= static_cast<std::size_t>(n);
  }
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

// The body's length as its one Content-Length header gives it; none for a body of unknown length.
std::optional<std::size_t> declared_length(const HttpRequest& head) {
  if (head.headers.count("transfer-encoding")) return std::nullopt;
  const auto length = head.headers.find("content-length");
  if (length == head.headers.end()) return std::size_t{0};
  const std::string& digits = length->second;
  if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(digits));
}

// The framing every request must have before its body is read; sets content_length.
std::optional<HttpResponse> check_framing(HttpRequest& head, std::size_t max_body) {
  if (head.headers.count("transfer-encoding")) return refusal(411, "A body must come with its length");
  const std::string encoding = text::ascii_lower(head.header("content-encoding"));
  if (!encoding.empty() && encoding != "identity") return refusal(415, "Compressed bodies are not taken");
  if (!head.headers.count("content-length")) {
    if (sends_body(head.method)) return refusal(411, "A body must come with its length");
    return std::nullopt;
  }
  const auto length = declared_length(head);
  if (!length) return refusal(400, "Bad Content-Length");
  head.content_length = *length;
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
  if (current) current->screened = true;
  HttpRequest head = head_of(req);
  std::optional<HttpResponse> refused;
  // Two of them, and the parser and the checks below could read different ones.
  if (req.get_header_value_count("Content-Length") > 1 || req.get_header_value_count("Host") > 1) {
    refused = refusal(400, "A header is given twice");
  }
  if (!refused && req.version == "HTTP/1.1" && !req.has_header("Host")) refused = refusal(400, "A request must name its host");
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
  if (current) {
    current->close = true;
    current->unread = declared_length(head);
  }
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

namespace {

Error bind_failure(const std::string& listen, int error) {
  if (error == EADDRINUSE) return Error(Errc::busy, "something else listens on " + listen);
  return Error(Errc::io, "cannot listen on " + listen + ": " + std::strerror(error));
}

}  // namespace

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
  const auto worker_idle = limits.worker_idle;
  self.http.new_task_queue = [threads, worker_idle] { return new WorkerPool(threads, worker_idle); };
  // One owner per address: the library's default would let another socket of the same user
  // bind it too (SO_REUSEPORT), and the kernel would share our connections with it. Reusing
  // an address whose connections linger after a restart does not allow a second listener.
  self.http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  self.http.set_pre_routing_handler(
      [&self](const httplib::Request& req, httplib::Response& res) { return screen(self, req, res); });
  // The parser's own refusals (a malformed request line or header) end the connection.
  self.http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (current && !current->screened) res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Unhandled;
  }));
  auto route = [&self](const httplib::Request& req, httplib::Response& res) { serve(self, req, res); };
  self.http.Get(".*", route);
  self.http.Post(".*", route);
  const std::string bind_host = host == "localhost" ? "127.0.0.1" : host;
  if (port == 0) {
    self.port = self.http.bind_to_any_port(bind_host);
    if (self.port < 0) return bind_failure(listen, errno);
  } else {
    if (!self.http.bind_to_port(bind_host, port)) return bind_failure(listen, errno);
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

std::size_t HttpServer::connections() const { return impl_->table.size(); }

void HttpServer::stop() {
  if (!impl_->thread.joinable()) return;
  // Connections waiting for a request end now; those being answered finish first.
  impl_->table.close();
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace vexra::platform::web
