// The handlers the mailbox check calls for each type of mail.
#include "core/server.h"
#include "intake/planning.h"
#include "intake/stored_files.h"
#include "intake/submissions.h"
#include "mail/handlers.h"
#include "mail/tracking_reply.h"

namespace vexra::mail {

void subActionSubmissions(core::Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  intake::subActionSubmissions(server, session, message, profile, queue_receipts);
}

void subActionSubPlanning(core::Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts) {
  intake::subActionSubPlanning(server, session, message, profile, queue_receipts);
}

void clear_interrupted_submissions(core::Server& server) { intake::clear_interrupted_submissions(server); }

void subActionTracking(core::Server& server, MailSession& session, const platform::mailbox::Message& message) {
  answer_tracking_request(server, session, message);
}

}  // namespace vexra::mail
