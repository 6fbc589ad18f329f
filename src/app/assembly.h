// Joins the layers that cannot name each other: every subsystem's tables into the server's
// schema, what the mail code hands on to the intake (and its own tracking answer, so that
// every handler sits in one table), what the server database mails through the mail code,
// and the gateway that the services start.
#pragma once

namespace vexra::app {

struct Server;

void connect_subsystems(Server& server);

// The back-office gateway (GetLinkra) and the listener for its requests, which are served
// on the server's work thread through its inbound gate. Stopping closes the gate and the
// listener.
void start_gateway(Server& server);
void stop_gateway(Server& server);

}  // namespace vexra::app
