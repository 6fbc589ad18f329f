// Services of later subsystems that start-up calls but that are not built yet. Each logs
// that it is not built and does nothing else; as a service is built, its declaration moves
// to its own module's header and its stub leaves this file.
#pragma once

namespace vexra::app {

struct Server;

// Console.
bool fnManagerLogin(Server& server);
void subInitTree(Server& server);
void subInitStatusGrid(Server& server);
void subSetHelpText(Server& server);

}  // namespace vexra::app
