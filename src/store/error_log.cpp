/*
 * Builds the report mail for an error entry, writes an entry as an ERRORLOG row keyed by ERRORID,
 * and reads an entry back by that ID. The write path cuts the action before saving, so the stored
 * row and any mail made afterwards from the same record agree. It then passes the columns to the
 * shared write_log_row helper.
 */
#include "store/error_log.h"

#include "core/status_log.h"
#include "core/time_text.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

constexpr size_t kActionWidth = 50;

}  // namespace

ErrorMail error_mail(const std::string& organisation, const std::string& to, const ErrorRecord& r) {
  // Subject and body both start with the organisation and a dash; for example, organisation "ACME"
  // and type "Mail" give the subject "ACME-Mail".
  return {to, organisation + "-" + r.ErrorType,
          organisation + "-" + r.ErrorDescription + "\r\n" + r.ErrorAction + "\r\n" + core::long_stamp(r.ErrorTime)};
}

Status write_error_row(const core::DbContext& dbs, ErrorRecord& r) {
  // The action is cut in place, so the caller's record keeps the shortened action after the call.
  r.ErrorAction = utf8_left(r.ErrorAction, kActionWidth);
  core::log_line(dbs, "Logging Error " + r.ErrorDescription);
  return write_log_row(dbs, "SaveErrorLog", "ERRORLOG", "ERRORID", r.ErrorID,
                       {{"SUBID", r.SubID},
                        {"ERRORTYPE", r.ErrorType},
                        {"ERRORDESCRIPTION", r.ErrorDescription},
                        {"ERRORACTION", r.ErrorAction},
                        {"ERRORTIME", r.ErrorTime}});
}

Result<ErrorRecord> LoadErrorLog(const core::DbContext& dbs, const std::string& error_id) {
  auto t = open_vexra_table(dbs, "ERRORLOG");
  if (!t.ok()) return t.error();
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("ERRORID") + " = ?",
                                 {error_id});
  if (!row.ok()) return row.error();
  if (!*row) return Error(Errc::not_found, "no error entry " + error_id);
  const db::Row& x = **row;
  // A NULL or unreadable ERRORTIME becomes a default DateTime instead of failing the load.
  return ErrorRecord{x.text("ERRORID"),     x.text("SUBID"),        x.text("ERRORTYPE"),
                     x.text("ERRORDESCRIPTION"), x.text("ERRORACTION"), x.datetime("ERRORTIME").value_or(db::DateTime{})};
}

}  // namespace vexra::store
