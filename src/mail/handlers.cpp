// The handlers the mailbox check calls for each type of mail.
#include "mail/handlers.h"

#include "core/status_log.h"
#include "mail/server.h"

namespace vexra::mail {

void file_mail(const MailHandlers::Filing& handler, const char* kind, Server& server, MailSession& session,
               const platform::mailbox::Message& message, const std::string& profile) {
  // Calling an empty std::function throws std::bad_function_call, so an unset handler is logged
  // and the mail is left where it is.
  if (!handler) {
    core::log_error_line(server, std::string("subCheckMailBox: no handler for ") + kind + " mail");
    return;
  }
  // queue_receipts is always true here, so receipts are queued for every mail filed through this
  // path.
  handler(server, session, message, profile, true);
}

void answer_tracking(const MailHandlers& handlers, Server& server, MailSession& session,
                     const platform::mailbox::Message& message) {
  if (!handlers.tracking) {
    core::log_error_line(server, "subCheckMailBox: no handler for tracking mail");
    return;
  }
  handlers.tracking(server, session, message);
}

}  // namespace vexra::mail
