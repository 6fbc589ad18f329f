// The start of the services: the working copies of the three mailbox settings. The program
// starts the back-office gateway next, itself (it belongs to a later layer).
#pragma once

namespace vexra::store {
struct Server;
}

namespace vexra::store {

void StartServices(Server& server);

}  // namespace vexra::store
