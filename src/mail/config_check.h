// The configuration check: before a check job runs, the general settings, the default
// project and the five standard template files are looked over. Mandatory findings fail the
// check so that the job does not start; warnings are reported and let it pass. Every finding
// goes to the status log and into a report text that the caller shows.
#pragma once

#include <string>

#include "core/status_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// The prefix of every finding.
inline constexpr const char* kFindingPrefix = "GENERAL SETTINGS WARNING -";
// The report text the check commands start with.
inline constexpr const char* kReportHeading = "The following configuration errors were found ";

// Runs the check, appending each finding to `report` after a line break. True when nothing
// mandatory was found. Unless no_mail, the configuration mail goes to SupportMailAddress
// whatever was found (subCreateSupportEmail).
bool fnConfigCheck(mail::Server& server, bool no_mail, std::string& report);

// Logs one finding and appends it to the report after CRLF.
void subAddConfigMessage(const core::LogContext& ctx, std::string& report, const std::string& message);

// The gate of every check command: the check without mail. On failure "CONFIG CHECK FAILED"
// is logged (as an error line when failure_is_error) and, in manual mode only, the report is
// shown. True when the job may run.
bool config_gate(mail::Server& server, bool failure_is_error);

}  // namespace vexra::mail
