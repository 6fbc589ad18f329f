// The machine as the system's own code meets it: mail stores and transports, the archive
// extractor, other programs, the clock, the user-interface host and (later) the back-office
// gateway. The program builds one real Env at start (PosixEnv) and hands it to the Server;
// tests build theirs with doubles. No code above the platform constructs a real part itself.
#pragma once

#include <chrono>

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
  // The back-office gateway client; nullptr while the program has none.
  virtual gateway::Client* gateway() { return nullptr; }
};

}  // namespace vexra::platform
