// Mail state held for the run.
#pragma once

#include <functional>
#include <string>

namespace vexra::platform::mailbox {
class Message;
}

namespace vexra::store {
struct SubmissionRecord;
}

namespace vexra::mail {

struct Server;
class MailSession;

// Where the mailbox check hands each type of mail: the app fills these in when the program is
// assembled (the intake's roads, above this layer, and the tracking answer), and tests put
// recorders in their place. profile is the name of the account the check is logged on to;
// with queue_receipts the receipts go out after the mail is filed.
struct MailHandlers {
  using Filing = std::function<void(Server&, MailSession&, const platform::mailbox::Message&,
                                    const std::string& profile, bool queue_receipts)>;
  Filing submission;
  Filing planning;
  std::function<void(Server&, MailSession&, const platform::mailbox::Message&)> tracking;
  // Clears what submissions cut short by a killed run left behind.
  std::function<void(Server&)> clear_interrupted;
  // Fills the site address of a logged submission (kept only in its submission-table row), for
  // a receipt sent again by a later check.
  std::function<void(Server&, store::SubmissionRecord&)> site_address;
};

struct MailState {
  // Set while an error report is being mailed: a failure met on the way is logged, never
  // reported by mail again.
  bool sending_error_report = false;

  MailHandlers handlers;
  // Whether a check reads the next mails ahead on worker threads where its store allows it;
  // off, each mail is read at its turn only.
  bool read_ahead = true;
  // Called between two mails of a check and two tasks of the task list (safe_point.h); the
  // app serves waiting back-office requests there.
  std::function<void(Server&)> safe_point;
};

}  // namespace vexra::mail
