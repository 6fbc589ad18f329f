// The back-office gateway held for the run.
#pragma once

#include <memory>

#include "platform/gateway/client.h"
#include "platform/gateway/listener.h"

namespace vexra::tasks {

struct GatewayState {
  // The gateway of the run (vxLinkra), owned by the Env: taken once by GetLinkra, null when
  // that failed.
  platform::gateway::Client* vxLinkra = nullptr;
  // Set when the back office answered at start-up; the task list's gateway tasks need it.
  bool blnLinkraOn = false;
  // The listener for the back office's own requests; null when none is configured.
  std::unique_ptr<platform::gateway::Listener> inbound;
};

}  // namespace vexra::tasks
