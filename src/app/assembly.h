// Joins the layers that cannot name each other: every subsystem's tables into the server's
// schema, what the server database mails through the mail code, what the mailbox check
// hands on to the intake (and the tracking answer, so that every handler sits in one
// table), and the back-office gateway.
#pragma once

#include "mail/handlers.h"
#include "platform/result.h"

namespace vexra::app {

struct Server;

void connect_subsystems(Server& server);

// The handlers of a mailbox check run by this server: the intake's roads, the tracking
// answer, and its work thread's safe point.
mail::MailHandlers mail_handlers(Server& server);

// The back-office gateway (GetLinkra) and the listener for its requests, which are served
// on the server's work thread through its inbound gate. Stopping closes the gate and the
// listener. Fails (Errc::busy, logged) only when something else listens on the listener's
// address; other failures of the listener are logged and the gateway goes on without it.
Status start_gateway(Server& server);
void stop_gateway(Server& server);

}  // namespace vexra::app
