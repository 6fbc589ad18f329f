// The handlers the mailbox check calls for each type of mail.
#include "mail/handlers.h"

#include "core/status_log.h"
#include "mail/server.h"

namespace vexra::mail {

namespace {

// A program assembled without the intake leaves the mail where it is and says so.
void file_with(const MailHandlers::Filing& handler, const char* kind, Server& server, MailSession& session,
               const platform::mailbox::Message& message, const std::string& profile, bool queue_receipts) {
  if (!handler) {
    core::log_error_line(server, std::string("subCheckMailBox: no handler for ") + kind + " mail");
    return;
  }
  handler(server, session, message, profile, queue_receipts);
}

}  // namespace

void subActionSubmissions(Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  file_with(server.mail.handlers.submission, "submission", server, session, message, profile, queue_receipts);
}

void subActionSubPlanning(Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  file_with(server.mail.handlers.planning, "planning", server, session, message, profile, queue_receipts);
}

void clear_interrupted_submissions(Server& server) {
  if (server.mail.handlers.clear_interrupted) server.mail.handlers.clear_interrupted(server);
}

void subActionTracking(Server& server, MailSession& session, const platform::mailbox::Message& message) {
  if (!server.mail.handlers.tracking) {
    core::log_error_line(server, "subCheckMailBox: no handler for tracking mail");
    return;
  }
  server.mail.handlers.tracking(server, session, message);
}

}  // namespace vexra::mail
