// The real Env: mail accounts by their URLs, libarchive, posix_spawn and the system clock,
// the back office over HTTP, with the host the program runs under (headless, or the console
// in manual mode).
#pragma once

#include "platform/archive/archive.h"
#include "platform/env.h"
#include "platform/gateway/http_client.h"
#include "platform/mailbox/connector.h"
#include "platform/proc/process.h"
#include "platform/ui/host.h"

namespace vexra::platform {

class PosixEnv : public Env {
 public:
  explicit PosixEnv(ui::Host& host) : host_(host) {}

  mailbox::Connector& mail() override { return mail_; }
  archive::Extractor& extractor() override { return extractor_; }
  proc::Runner& runner() override { return runner_; }
  std::chrono::system_clock::time_point now() override;
  ui::Host& host() override { return host_; }
  Result<gateway::Client*> gateway(const gateway::Settings& settings) override { return gateway_.get(settings); }

 private:
  ui::Host& host_;
  mailbox::UrlConnector mail_;
  archive::LibarchiveExtractor extractor_;
  proc::PosixRunner runner_;
  gateway::HttpClientSlot gateway_;
};

}  // namespace vexra::platform
