// The machine as the system's own code meets it: mail stores and transports, the archive
// extractor, other programs, the clock, the user-interface host and the back-office gateway
// client. The program builds one real Env at start (PosixEnv) and hands it to the Server;
// tests build theirs with doubles. No code above the platform constructs a real part itself.
#pragma once

#include <chrono>

#include "platform/result.h"

namespace vexra::platform {

namespace mailbox {
class Connector;
}
namespace archive {
class Extractor;
}
namespace proc {
class Runner;
}
namespace ui {
class Host;
}
namespace gateway {
class Client;
struct Settings;
}

class Env {
 public:
  virtual ~Env();

  // Opens the stores and transports of mail accounts.
  virtual mailbox::Connector& mail() = 0;
  // Expands ZIP and cabinet attachments.
  virtual archive::Extractor& extractor() = 0;
  // Starts other programs and waits for them.
  virtual proc::Runner& runner() = 0;
  // Wall clock (local time is used for every text form of a time).
  virtual std::chrono::system_clock::time_point now() = 0;
  // Where boxes, questions, status cells and verbose lines go.
  virtual ui::Host& host() = 0;
  // The back-office gateway client for these settings, made on the first call and the same
  // one on every later call (settings then are not looked at again). Errors: settings that
  // name no usable back office; an Env without a gateway gives Errc::not_found.
  virtual Result<gateway::Client*> gateway(const gateway::Settings& settings);
};

}  // namespace vexra::platform
