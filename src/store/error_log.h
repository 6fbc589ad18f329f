// The error route: one numbered ERRORLOG row per entry and, when ReportErrorsTo is set, one
// report mail from the INFORMATION mailbox.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct ErrorRecord {
  std::string ErrorID;
  std::string SubID;
  std::string ErrorType;
  std::string ErrorDescription;
  std::string ErrorAction;  // stored as at most 50 characters
  platform::db::DateTime ErrorTime;
};

// The report mail of one entry, ready to send from the INFORMATION mailbox's working copy.
struct ErrorMail {
  std::string to;       // ReportErrorsTo
  std::string subject;  // OrganisationName-ErrorType
  std::string body;     // OrganisationName-ErrorDescription CRLF action CRLF time
};
// Filled by the mail module; until then no report mail is sent (and that is logged).
using ErrorMailSender = std::function<Status(Server&, const ErrorMail&)>;

// Draws an ERROR record ID and saves the entry. Never fails to its caller: when no ID can be
// drawn nothing is written and that is logged ("subLogError:"). Returns the ID, or "".
std::string subLogError(Server& server, const std::string& type, const std::string& description,
                        std::chrono::system_clock::time_point time, const std::string& sub_id,
                        const std::string& action);

// Writes the entry (action cut to 50 characters) and sends the report mail when
// ReportErrorsTo is set. An empty ErrorID is refused (no row, no mail). Failures are logged
// ("SaveErrorLog:") and returned; the mail's failure leaves the row written.
Status SaveErrorLog(Server& server, ErrorRecord record);

// Reads an entry back by its ID (Errc::not_found when there is none).
Result<ErrorRecord> LoadErrorLog(Server& server, const std::string& error_id);

}  // namespace vexra::store
