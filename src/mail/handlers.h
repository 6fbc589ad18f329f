// What the mailbox check hands each mail to. Each handler owns the mail it is given: it may
// leave it in the Inbox, move it to a folder of the session's store or delete it. None
// raises or returns an error to the check; each logs its own failures.
#pragma once

#include <string>

#include "mail/send_session.h"
#include "platform/mailbox/message.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// One e-submission mail; with queue_receipts the receipts go out after the mail is filed.
// profile is the name of the account the check is logged on to.
void subActionSubmissions(Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts);

// One Planning Portal mail.
void subActionSubPlanning(Server& server, MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts);

// Clears what submissions cut short by a killed run left in storage and the work folders;
// called before the Inbox is walked for submissions.
void clear_interrupted_submissions(Server& server);

// One tracking request: answered from the submission's workflow states (the table's
// tracking entry, answer_tracking_request once the program is assembled).
void subActionTracking(Server& server, MailSession& session, const platform::mailbox::Message& message);

}  // namespace vexra::mail
