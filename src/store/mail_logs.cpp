/*
 * Writes mail log rows for incoming tracking mail, tracking replies and chase actions, each to its
 * own table and ID column through write_log_row. All three share one column list from columns_of,
 * which differs only in whether the address column is named MailFrom or MailTo. Each writes a
 * status-log line before the row.
 */
#include "store/mail_logs.h"

#include "core/status_log.h"
#include "store/row_io.h"

namespace vexra::store {

namespace {

// The record's MailFrom value fills the party column whatever its name, so the outgoing logs store
// it under MailTo.
std::vector<Assignment> columns_of(const MailLogRecord& r, const char* party_column) {
  return {{party_column, r.MailFrom},     {"MailDate", r.MailDate}, {"MailSubject", r.MailSubject},
          {"MailAddress", r.MailAddress}, {"MailText", r.MailText}, {"MailSubID", r.MailSubID}};
}

}  // namespace

// The row is keyed by record.ID in the TrackID column of TRACKINGLOG.
Status SaveTrackLog(const core::DbContext& dbs, const MailLogRecord& record) {
  core::log_line(dbs, "Logging Tracking " + record.MailSubID);
  return write_log_row(dbs, "SaveTrackLog", "TRACKINGLOG", "TrackID", record.ID, columns_of(record, "MailFrom"));
}

Status SaveTrackOutLog(const core::DbContext& dbs, const MailLogRecord& record) {
  core::log_line(dbs, "Logging Tracking Reply ");
  return write_log_row(dbs, "SaveTrackOutLog", "TRACKLOGOUT", "TrackOutID", record.ID,
                       columns_of(record, "MailTo"));
}

// Chase actions share the outgoing column layout, keyed by ChaseID in CHASELOG.
Status SaveChaseOutLog(const core::DbContext& dbs, const MailLogRecord& record) {
  core::log_line(dbs, "Logging Chase Action " + record.MailSubID);
  return write_log_row(dbs, "SaveChaseOutLog", "CHASELOG", "ChaseID", record.ID, columns_of(record, "MailTo"));
}

}  // namespace vexra::store
