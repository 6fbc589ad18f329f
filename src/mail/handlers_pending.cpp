// The intake and the tracking reply are built later; until then their mails stay in the
// Inbox, where the next check finds them again.
#include "core/server.h"
#include "core/status_log.h"
#include "mail/handlers.h"
#include "mail/tracking_reply.h"

namespace vexra::mail {

namespace {
void not_built(core::Server& server, const char* name, const platform::mailbox::Message& message) {
  core::log_error_line(server, std::string(name) + ": not built yet; the mail " + message.id() +
                                   " stays in the Inbox");
}
}  // namespace

void subActionSubmissions(core::Server& server, MailSession&, const platform::mailbox::Message& message,
                          const std::string&, bool) {
  not_built(server, "subActionSubmissions", message);
}

void subActionSubPlanning(core::Server& server, MailSession&, const platform::mailbox::Message& message,
                          const std::string&, bool) {
  not_built(server, "subActionSubPlanning", message);
}

void subActionTracking(core::Server& server, MailSession& session, const platform::mailbox::Message& message) {
  answer_tracking_request(server, session, message);
}

}  // namespace vexra::mail
