// The Env of tests. The host is the scripted one (or one the test brings) and the clock
// stands still (at fixed_time() until a test moves it). Mail, archives, programs and the
// gateway client are the real parts at first, since integration tests meet real mailboxes,
// archives, programs and the fake back office; a unit test points a slot at the double
// beside it (or at one of its own).
#pragma once

#include <chrono>

#include "platform/archive/archive.h"
#include "platform/env.h"
#include "platform/gateway/http_client.h"
#include "platform/mailbox/connector.h"
#include "platform/proc/process.h"
#include "testing/fake_extractor.h"
#include "testing/fake_mail.h"
#include "testing/scripted_host.h"
#include "testing/scripted_runner.h"

namespace vexra::testing {

// 2026-03-04 05:06:07 local time.
std::chrono::system_clock::time_point fixed_time();

class TestEnv : public platform::Env {
 public:
  TestEnv() = default;
  // With another host in place of the scripted one (the console's, say).
  explicit TestEnv(platform::ui::Host& host) : host_(&host) {}

  platform::mailbox::Connector& mail() override { return *mail_slot; }
  platform::archive::Extractor& extractor() override { return *extractor_slot; }
  platform::proc::Runner& runner() override { return *runner_slot; }
  std::chrono::system_clock::time_point now() override { return time; }
  platform::ui::Host& host() override { return *host_; }
  Result<platform::gateway::Client*> gateway(const platform::gateway::Settings& settings) override {
    if (gateway_slot) return gateway_slot;
    return real_gateway_.get(settings);
  }

  // The doubles.
  ScriptedHost scripted_host;
  FakeMail fake_mail;
  FakeExtractor fake_extractor;
  ScriptedRunner scripted_runner;
  std::chrono::system_clock::time_point time = fixed_time();

  // What mail(), extractor() and runner() hand out.
  platform::mailbox::Connector* mail_slot = &real_mail_;
  platform::archive::Extractor* extractor_slot = &real_extractor_;
  platform::proc::Runner* runner_slot = &real_runner_;
  // Set: gateway() hands this out whatever the settings; else the real client of the settings.
  platform::gateway::Client* gateway_slot = nullptr;

 private:
  platform::ui::Host* host_ = &scripted_host;
  platform::mailbox::UrlConnector real_mail_;
  platform::archive::LibarchiveExtractor real_extractor_;
  platform::proc::PosixRunner real_runner_;
  platform::gateway::HttpClientSlot real_gateway_;
};

}  // namespace vexra::testing
