// The mail that reports one error-log entry to the ReportErrorsTo address.
#pragma once

#include <chrono>
#include <string>

#include "mail/send.h"
#include "platform/result.h"

namespace vexra::core {
struct Server;
}

namespace vexra::mail {

// One entry's texts as the error log holds them (without the organisation prefix).
struct ErrorReport {
  std::string type;
  std::string description;
  std::string action;  // as stored: the error log keeps at most 50 characters
  std::chrono::system_clock::time_point time;
};

// Mails the entry to `to` from the INFORMATION mailbox `from`: subject OrganisationName,
// "-" and the type; body OrganisationName, "-" and the description, then the action and the
// time on lines of their own. A failure is written once as an "ER:" line by the sender and
// returned; it is never reported by mail again, and a report asked for while one is being
// sent is refused (Errc::busy) without a mail. An empty `to` sends nothing.
Status SendErrorReport(core::Server& server, const std::string& to, const SendingMailbox& from,
                       const ErrorReport& report);

}  // namespace vexra::mail
