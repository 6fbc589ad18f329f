// Inbound requests from the back office (wire.h, POST /vexra/v1/request): an HTTP listener
// on a loopback address. Every request must carry the shared token; anything else is
// refused (404 elsewhere and 401 without the right token, both before the body is read; 400
// for a body that is not a request). Each accepted request goes to the handler, whose result
// code is the answer; one that throws is answered 500 and told to on_fault. Both run on the
// listener's own threads, possibly several at once: the handler must hand the request to
// whoever may serve it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gateway/request.h"
#include "platform/result.h"
#include "platform/web/http_server.h"

namespace vexra::platform::gateway {

// Gives the result code for a request of a kind.
using InboundHandler = std::function<int(int kind, const Request& request)>;
// Told what a handler threw.
using FaultHandler = std::function<void(const std::string& what)>;

class Listener {
 public:
  // listen is "host:port" with a loopback host (127.0.0.0/8, [::1] or localhost); port 0
  // takes a free one. Errors: Errc::invalid_argument (no token, a bad or non-loopback
  // address), Errc::io (the address cannot be bound).
  static Result<std::unique_ptr<Listener>> start(const std::string& listen, const std::string& token,
                                                 InboundHandler handler, FaultHandler on_fault = {});
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The port listened on.
  int port() const;
  // Stops taking requests and waits for those being served. Also done on destruction.
  void stop();

  struct Impl;

 private:
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

using web::is_loopback_host;
using web::split_listen_address;

}  // namespace vexra::platform::gateway
