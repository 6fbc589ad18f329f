// The start of the services: the working copies of the three mailbox settings, then the
// back-office gateway.
#pragma once

namespace vexra::store {
struct Server;
}

namespace vexra::store {

void StartServices(Server& server);

}  // namespace vexra::store
