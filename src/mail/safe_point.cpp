/*
 * Runs the server's safe-point hook, if one is set, between job items.
 */
#include "mail/safe_point.h"

#include "mail/server.h"

namespace vexra::mail {

void safe_point(Server& server) {
  if (server.mail.safe_point) server.mail.safe_point(server);
}

}  // namespace vexra::mail
