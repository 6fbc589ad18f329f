// Joins the layers that cannot name each other: every subsystem's tables into the server's
// schema, what the mail code hands on to the intake, and what the server database mails
// through the mail code.
#pragma once

namespace vexra::app {

struct Server;

void connect_subsystems(Server& server);

}  // namespace vexra::app
