/*
 * Serves the back office's inbound requests. start checks the token and the address, then gives an
 * HttpServer two callbacks that share one Impl: screen, which judges each request from its head,
 * and serve, which handles its body. screen refuses wrong paths and wrong tokens before any body
 * is read. serve decodes the JSON request and answers with the handler's result code.
 */
#include "platform/gateway/listener.h"

#include <optional>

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

// Before the body is read: only the back office's requests, with the token.
std::optional<web::HttpResponse> screen(const Listener::Impl& impl, const web::HttpRequest& head) {
  // Anything but a POST to the request path gets a bare 404 before the token is looked at.
  if (head.method != "POST" || head.path != kRequestPath) return web::HttpResponse{404, "text/plain", "", {}};
  // bearer_token gives "" for a missing or malformed header, which never matches because start
  // refuses an empty token.
  if (!tokens_equal(bearer_token(head.header("authorization")), impl.token)) return answer(401, kFailed);
  return std::nullopt;
}

web::HttpResponse serve(Listener::Impl& impl, const web::HttpRequest& req) {
  auto request = decode_request(req.body);
  // A decodable request is answered 200 even when the handler returns a failure code; the code,
  // not the status, carries the outcome.
  if (!request) return answer(400, kInvalidRequest);
  // A handler that throws is answered 500 by the web layer, which tells on_fault.
  return answer(200, impl.handler(request->kind, Request::with_fields(std::move(request->fields))));
}

}  // namespace

Result<std::unique_ptr<Listener>> Listener::start(const std::string& listen, const std::string& token,
                                                  InboundHandler handler, FaultHandler on_fault) {
  if (token.empty()) return Error(Errc::invalid_argument, "no gateway token: inbound requests cannot be checked");
  std::string host;
  int port = 0;
  if (!split_listen_address(listen, host, port)) {
    return Error(Errc::invalid_argument, "\"" + listen + "\" is not a host:port address");
  }
  if (!is_loopback_host(host)) return Error(Errc::invalid_argument, listen + " is not a loopback address");
  // The callbacks capture a reference to this Impl. Moving the unique_ptr into the Listener keeps
  // the Impl's address, so that reference stays valid for the Listener's lifetime.
  auto impl = std::make_unique<Impl>();
  impl->token = token;
  impl->handler = std::move(handler);
  Impl& self = *impl;
  web::HttpOptions options;
  // The server's body cap is the same kMaxBody that wire.cpp's parse enforces.
  options.limits.max_body = kMaxBody;
  options.screen = [&self](const web::HttpRequest& head) { return screen(self, head); };
  options.on_fault = std::move(on_fault);
  auto http = web::HttpServer::start(listen, [&self](const web::HttpRequest& req) { return serve(self, req); },
                                     std::move(options));
  if (!http) return http.error();
  impl->http = std::move(*http);
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Listener::~Listener() { stop(); }

int Listener::port() const { return impl_->http->port(); }

void Listener::stop() { impl_->http->stop(); }

}  // namespace vexra::platform::gateway
