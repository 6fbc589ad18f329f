#include "platform/gateway/listener.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <thread>

#include "platform/gateway/result_codes.h"
#include "platform/gateway/wire.h"

namespace vexra::platform::gateway {

struct Listener::Impl {
  httplib::Server http;
  std::thread thread;
  std::string token;
  InboundHandler handler;
  int port = 0;
};

namespace {

void answer(httplib::Response& res, int status, int result) {
  res.status = status;
  res.set_content(encode_reply({result, {}}), kJsonType);
}

void serve(Listener::Impl& impl, const httplib::Request& req, httplib::Response& res) {
  if (!tokens_equal(bearer_token(req.get_header_value("Authorization")), impl.token)) {
    return answer(res, 401, kFailed);
  }
  auto request = decode_request(req.body);
  if (!request) return answer(res, 400, kInvalidRequest);
  int result = kFailed;
  try {
    result = impl.handler(request->kind, Request::with_fields(std::move(request->fields)));
  } catch (...) {
    return answer(res, 500, kFailed);
  }
  answer(res, 200, result);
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

Result<std::unique_ptr<Listener>> Listener::start(const std::string& listen, const std::string& token,
                                                  InboundHandler handler) {
  if (token.empty()) return Error(Errc::invalid_argument, "no gateway token: inbound requests cannot be checked");
  std::string host;
  int port = 0;
  if (!split_listen_address(listen, host, port)) {
    return Error(Errc::invalid_argument, "\"" + listen + "\" is not a host:port address");
  }
  if (!is_loopback_host(host)) return Error(Errc::invalid_argument, listen + " is not a loopback address");
  auto impl = std::make_unique<Impl>();
  impl->token = token;
  impl->handler = std::move(handler);
  impl->http.set_payload_max_length(kMaxBody);
  Impl& self = *impl;
  impl->http.Post(kRequestPath, [&self](const httplib::Request& req, httplib::Response& res) { serve(self, req, res); });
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
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Listener::~Listener() { stop(); }

int Listener::port() const { return impl_->port; }

void Listener::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace vexra::platform::gateway
