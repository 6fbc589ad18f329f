// The handlers the mailbox check calls. Those not built yet leave their mails in the Inbox,
// where the next check finds them again.
#include "core/server.h"
#include "core/status_log.h"
#include "intake/planning.h"
#include "intake/submissions.h"
#include "mail/handlers.h"
#include "mail/tracking_reply.h"

namespace vexra::mail {

namespace {
void not_built(core::Server& server, const char* name, const platform::mailbox::Message& message) {
  core::log_error_line(server, std::string(name) + ": not built yet; the mail " + message.id() +
                                   " stays in the Inbox");
}
}  // namespace

void subActionSubmissions(core::Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  intake::subActionSubmissions(server, session, message, profile, queue_receipts);
}

void subActionSubPlanning(core::Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  intake::subActionSubPlanning(server, session, message, profile, queue_receipts);
}

void subActionTracking(core::Server& server, MailSession& session, const platform::mailbox::Message& message) {
  answer_tracking_request(server, session, message);
}

}  // namespace vexra::mail
