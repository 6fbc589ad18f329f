// The error route: one numbered ERRORLOG row per entry and, when ReportErrorsTo is set, one
// report mail from the INFORMATION mailbox. Each routine here logs its own failure: the
// route is where every job reports its entries.
#pragma once

#include <chrono>
#include <string>

#include "platform/result.h"
#include "store/error_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Draws an ERROR record ID and saves the entry. Never fails to its caller: when no ID can be
// drawn nothing is written and that is logged ("subLogError:"). Returns the ID, or "".
std::string subLogError(Server& server, const std::string& type, const std::string& description,
                        std::chrono::system_clock::time_point time, const std::string& sub_id,
                        const std::string& action);

// Writes the entry (action cut to 50 characters) and sends the report mail when
// ReportErrorsTo is set. An empty ErrorID is refused (no row, no mail). Failures are logged
// ("SaveErrorLog:") and returned; the mail's failure leaves the row written.
Status SaveErrorLog(Server& server, store::ErrorRecord record);

}  // namespace vexra::mail
