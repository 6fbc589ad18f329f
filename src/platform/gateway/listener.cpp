#include "platform/gateway/listener.h"

#include "platform/gateway/result_codes.h"
#include "platform/gateway/wire.h"

namespace vexra::platform::gateway {

struct Listener::Impl {
  std::string token;
  InboundHandler handler;
  std::unique_ptr<web::HttpServer> http;
};

namespace {

web::HttpResponse answer(int status, int result) { return {status, kJsonType, encode_reply({result, {}}), {}}; }

web::HttpResponse serve(Listener::Impl& impl, const web::HttpRequest& req) {
  if (req.method != "POST" || req.path != kRequestPath) return {404, "text/plain", "", {}};
  if (!tokens_equal(bearer_token(req.header("authorization")), impl.token)) return answer(401, kFailed);
  auto request = decode_request(req.body);
  if (!request) return answer(400, kInvalidRequest);
  int result = kFailed;
  try {
    result = impl.handler(request->kind, Request::with_fields(std::move(request->fields)));
  } catch (...) {
    return answer(500, kFailed);
  }
  return answer(200, result);
}

}  // namespace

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
  Impl& self = *impl;
  auto http = web::HttpServer::start(listen, [&self](const web::HttpRequest& req) { return serve(self, req); }, kMaxBody);
  if (!http) return http.error();
  impl->http = std::move(*http);
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Listener::~Listener() { stop(); }

int Listener::port() const { return impl_->http->port(); }

void Listener::stop() { impl_->http->stop(); }

}  // namespace vexra::platform::gateway
