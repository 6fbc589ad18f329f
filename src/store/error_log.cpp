#include "store/error_log.h"

#include "store/server.h"
#include "core/status_log.h"
#include "core/time_text.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/record_ids.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

constexpr size_t kActionWidth = 50;

Status send_report(Server& server, const ErrorRecord& r) {
  const std::string& org = server.installation.OrganisationName;
  ErrorMail mail;
  mail.to = server.store.general.ReportErrorsTo;
  mail.subject = org + "-" + r.ErrorType;
  mail.body = org + "-" + r.ErrorDescription + "\r\n" + r.ErrorAction + "\r\n" + core::long_stamp(r.ErrorTime);
  if (!server.store.send_error_mail) {
    return Error(Errc::unsupported, "no mail sender: error report to " + mail.to + " not sent");
  }
  return server.store.send_error_mail(server, mail);
}

}  // namespace

std::string subLogError(Server& server, const std::string& type, const std::string& description,
                        std::chrono::system_clock::time_point time, const std::string& sub_id,
                        const std::string& action) {
  auto id = GetRecID(server, "ERROR");
  if (!id.ok()) {
    // Without an ID the entry would overwrite another: keep it in the status log instead.
    core::log_failure(server, "subLogError",
                      Error(id.error().code, "entry not logged (" + type + ": " + description + " - " + action + ")"));
    return "";
  }
  ErrorRecord r{*id, sub_id, type, description, action, core::local_datetime(time)};
  ignore_failure(SaveErrorLog(server, std::move(r)), "SaveErrorLog has logged it");
  return *id;
}

Status SaveErrorLog(Server& server, ErrorRecord r) {
  constexpr const char* where = "SaveErrorLog";
  r.ErrorAction = utf8_left(r.ErrorAction, kActionWidth);
  core::log_line(server, "Logging Error " + r.ErrorDescription);
  VEXRA_TRY(write_log_row(server, where, "ERRORLOG", "ERRORID", r.ErrorID,
                          {{"SUBID", r.SubID},
                           {"ERRORTYPE", r.ErrorType},
                           {"ERRORDESCRIPTION", r.ErrorDescription},
                           {"ERRORACTION", r.ErrorAction},
                           {"ERRORTIME", r.ErrorTime}}));
  if (trim_blanks(server.store.general.ReportErrorsTo).empty()) return ok_status();
  if (auto st = send_report(server, r); !st.ok()) return logged(server, where, st.error());
  return ok_status();
}

Result<ErrorRecord> LoadErrorLog(Server& server, const std::string& error_id) {
  auto t = open_vexra_table(server, "ERRORLOG");
  if (!t.ok()) return t.error();
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("ERRORID") + " = ?",
                                 {error_id});
  if (!row.ok()) return row.error();
  if (!*row) return Error(Errc::not_found, "no error entry " + error_id);
  const db::Row& x = **row;
  return ErrorRecord{x.text("ERRORID"),     x.text("SUBID"),        x.text("ERRORTYPE"),
                     x.text("ERRORDESCRIPTION"), x.text("ERRORACTION"), x.datetime("ERRORTIME").value_or(db::DateTime{})};
}

}  // namespace vexra::store
