// The connection to the back-office gateway: its settings, the one gateway object of the run
// (GetLinkra), the identity the registrations stamp on it, and the listener for the back
// office's own requests.
#pragma once

#include "platform/gateway/client.h"
#include "platform/gateway/listener.h"
#include "platform/result.h"

namespace vexra::core {
struct Server;
}
namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

// The status bar cell after "Linkra:".
inline constexpr int kGatewayStatusCell = 11;

// VEXRA.INI [gateway]; a relative schema folder is taken from the local configuration folder.
platform::gateway::Settings gateway_settings(const core::Server& server);

// Takes the gateway object from the Env once (stamping the program's own identity on it)
// and greets the back office. Its answer turns the gateway on (blnLinkraOn, status cell
// "On"); no gateway configured, or no answer, turns it off ("Off") with a log line, never a
// box in an unattended run. Returns the gateway when on, else null.
platform::gateway::Client* GetLinkra(Server& server);

// The identity every registration sends under.
void stamp_registration_identity(platform::gateway::Client& client);

// Starts listening on the [gateway] Listen address when one is set; the handler serves
// each request, and on_fault hears what one threw (both on the listener's threads). Failures
// to start are logged and returned; without an address nothing starts.
Status start_inbound(Server& server, platform::gateway::InboundHandler handler,
                     platform::gateway::FaultHandler on_fault);
// Stops the listener (waiting for requests being served).
void stop_inbound(Server& server);

}  // namespace vexra::tasks
