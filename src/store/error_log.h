// The error log's rows: one numbered ERRORLOG row per entry, and the report mail it makes of
// one (sent by the mail layer's error route, mail/error_log.h).
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/value.h"
#include "platform/result.h"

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
ErrorMail error_mail(const std::string& organisation, const std::string& to, const ErrorRecord& record);

// Writes the entry (action cut to 50 characters, "Logging Error" in the status log). An empty
// ErrorID is refused (no row). Failures are logged ("SaveErrorLog:") and returned. The report
// mail is the mail layer's (mail/error_log.h).
Status write_error_row(const core::DbContext& dbs, ErrorRecord& record);

// Reads an entry back by its ID (Errc::not_found when there is none).
Result<ErrorRecord> LoadErrorLog(const core::DbContext& dbs, const std::string& error_id);

}  // namespace vexra::store
