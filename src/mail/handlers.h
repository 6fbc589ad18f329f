// What the mailbox check hands each mail to. The program passes its handlers in (the intake's
// roads and the tracking answer live above this layer); tests pass recorders. Each handler
// owns the mail it is given: it may leave it in the Inbox, move it to a folder of the
// session's store or delete it. None raises or returns an error to the check; each logs its
// own failures. An empty handler leaves its mail where it is, with an error line.
#pragma once

#include <functional>
#include <string>

#include "mail/send_session.h"
#include "platform/mailbox/message.h"

namespace vexra::store {
struct SubmissionRecord;
}

namespace vexra::mail {

struct Server;

struct MailHandlers {
  // profile is the name of the account the check is logged on to; with queue_receipts the
  // receipts go out after the mail is filed.
  using Filing = std::function<void(Server&, MailSession&, const platform::mailbox::Message&,
                                    const std::string& profile, bool queue_receipts)>;
  Filing submission;  // an e-submission
  Filing planning;    // a Planning Portal mail
  std::function<void(Server&, MailSession&, const platform::mailbox::Message&)> tracking;
  // Clears what submissions cut short by a killed run left behind; called before the Inbox
  // is walked for submissions.
  std::function<void(Server&)> clear_interrupted;
  // Fills the site address of a logged submission (kept only in its submission-table row),
  // for a receipt sent again by a later check.
  std::function<void(Server&, store::SubmissionRecord&)> site_address;
  // Called between two mails of a check and two tasks of the task list, where nothing is
  // half done: the program serves waiting back-office requests there.
  std::function<void()> safe_point;
};

// Hands one mail of a filing type to its handler; an empty one logs "no handler".
void file_mail(const MailHandlers::Filing& handler, const char* kind, Server& server, MailSession& session,
               const platform::mailbox::Message& message, const std::string& profile);

// Hands one tracking request to its handler; an empty one logs "no handler".
void answer_tracking(const MailHandlers& handlers, Server& server, MailSession& session,
                     const platform::mailbox::Message& message);

}  // namespace vexra::mail
