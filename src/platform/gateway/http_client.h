// The gateway client over HTTP+JSON (wire.h) to the back office named by the settings.
#pragma once

#include <memory>

#include "platform/gateway/client.h"

namespace vexra::platform::gateway {

class HttpClient : public Client {
 public:
  // Errors (Errc::invalid_argument): no URL, or not an http:// or https:// URL.
  static Result<std::unique_ptr<HttpClient>> create(const Settings& settings);

  Result<std::string> hello() override;
  Request RequestFromSchema(const std::string& name) override;
  std::vector<std::string> schema_names() override;
  int SendRequest(Request& request, int kind) override;

 private:
  HttpClient(Settings settings, std::string origin, std::string prefix)
      : settings_(std::move(settings)), origin_(std::move(origin)), prefix_(std::move(prefix)) {}

  // One POST; on failure the result code it stands for, and last_error_ says why.
  struct Answer {
    int failure = 0;  // meaningful when !ok
    bool ok = false;
    std::string body;
  };
  Answer post(const char* path, const std::string& body);

  Settings settings_;
  std::string origin_;  // scheme://host[:port]
  std::string prefix_;  // path before /vexra/..., without a trailing slash
};

// The real client an Env hands out: made from the settings of the first call, kept after.
class HttpClientSlot {
 public:
  Result<Client*> get(const Settings& settings);

 private:
  std::unique_ptr<HttpClient> made_;
};

}  // namespace vexra::platform::gateway
