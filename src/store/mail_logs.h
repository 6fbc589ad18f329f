// Tracking requests (TRACKINGLOG), tracking replies (TRACKLOGOUT) and workflow reminders
// (CHASELOG): one row each, keyed by a record ID of kind TRACK, TRACKOUT or CHASE.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {

struct MailLogRecord {
  std::string ID;
  std::string MailFrom;  // the other party (MailTo in the reply and reminder logs)
  platform::db::DateTime MailDate;
  std::string MailSubject;
  std::string MailAddress;
  std::string MailText;
  std::string MailSubID;
};

// Callers draw one ID per mail (a reminder run draws one CHASE ID per reminder mail, so no
// reminder overwrites another). Each writes (or rewrites) the row of record.ID; an empty ID is
// refused. A column the table
// lacks is logged and skipped. Failures are logged ("SaveTrackLog:" ...) and returned.
Status SaveTrackLog(const core::DbContext& dbs, const MailLogRecord& record);
Status SaveTrackOutLog(const core::DbContext& dbs, const MailLogRecord& record);
Status SaveChaseOutLog(const core::DbContext& dbs, const MailLogRecord& record);

}  // namespace vexra::store
