// The mailbox check: one logon to a mailbox, a walk of its Inbox from the newest mail to the
// oldest, each mail classified and handed to the part that deals with its type. Every check
// that is not refused ends with one error-log entry, which is also the check's history.
//
// Modes (any case): "SUBMISSION" (the SUBMISSIONS mailbox), "TRACKING", "INFO"
// (INFORMATION), "" (the full check, on the SUBMISSIONS mailbox); any other mode logs on to
// the default account. A mailbox without a profile is read through the default account.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/status_log.h"
#include "mail/handlers.h"
#include "mail/send_session.h"
#include "platform/mailbox/message.h"
#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// What the check does with a mail of a type in a mode.
enum class CheckAction { leave, submission, planning, tracking, forward };
CheckAction check_action(std::string_view mode, std::string_view mail_type);

// The start command [SUBINIT] is ended when it runs longer than this.
inline constexpr std::chrono::minutes kStartCommandLimit{5};

// How a check ended, for the exit status of the run that asked for it.
enum class CheckOutcome {
  checked,      // the Inbox was walked to its end
  refused,      // another check was running
  unreachable,  // the mailbox could not be logged on to, read or walked to its end
};

// Refused while another check runs (one "InBox Check Aborted" entry, nothing else). A failed
// logon or Inbox walk ends the check with an "InBox Check Aborted" entry giving the reason;
// otherwise the entry is "Submission Check Complete". The aborted entry names the account
// tried ("(none)" without a profile or a default account). The mailbox and
// the start command are reached through the Env; each mail goes to its handler.
CheckOutcome subCheckMailBox(Server& server, const std::string& mode, const MailHandlers& handlers);
// The same, telling the caller how it ended: Errc::busy when it was refused, Errc::mail with
// the reason when the logon or the Inbox walk failed.
Status run_mailbox_check(Server& server, const std::string& mode, const MailHandlers& handlers);

// Marks a mailbox check (or the support mail, which shares its mailbox) as running for as
// long as it lives, however the work ends; a check started meanwhile is refused.
class CheckInProgress {
 public:
  explicit CheckInProgress(Server& server);
  ~CheckInProgress();
  CheckInProgress(const CheckInProgress&) = delete;
  CheckInProgress& operator=(const CheckInProgress&) = delete;

 private:
  bool& flag_;
};

// Forwards a mail to one recipient as "FW: " and its subject, with its text and the whole
// original attached. Failures are logged ("subForwardMail:") and returned: only a forward
// that went out may let the caller delete the original.
Status subForwardMail(const core::LogContext& ctx, MailSession& session, const platform::mailbox::Message& message,
                      const std::string& name, const std::string& address);

}  // namespace vexra::mail
