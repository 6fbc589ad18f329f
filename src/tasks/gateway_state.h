// The back-office gateway held for the run.
#pragma once

#include <memory>

#include "platform/gateway/client.h"
#include "platform/gateway/listener.h"

namespace vexra::tasks {

struct GatewayState {
  // The gateway of the run (vxLinkra): made once by GetLinkra, null when that failed.
  // ENV: this moves into the platform Env's gateway slot; make_gateway_client
  // (gateway_connection.h) is the one place that makes it.
  std::unique_ptr<platform::gateway::Client> vxLinkra;
  // Set when the back office answered at start-up; the task list's gateway tasks need it.
  bool blnLinkraOn = false;
  // The listener for the back office's own requests; null when none is configured.
  std::unique_ptr<platform::gateway::Listener> inbound;
};

}  // namespace vexra::tasks
