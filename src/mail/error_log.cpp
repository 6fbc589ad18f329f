/*
 * Records an error entry as a numbered row and can also mail it. subLogError draws the ID and
 * builds the record with the local time text. SaveErrorLog writes the row first and then, when
 * ReportErrorsTo is not blank, passes the composed mail to SendErrorMail.
 */
#include "mail/error_log.h"

#include "core/status_log.h"
#include "core/time_text.h"
#include "mail/error_report.h"
#include "mail/server.h"
#include "platform/text/case.h"
#include "store/record_ids.h"
#include "store/row_io.h"

namespace vexra::mail {

std::string subLogError(Server& server, const std::string& type, const std::string& description,
                        std::chrono::system_clock::time_point time, const std::string& sub_id,
                        const std::string& action) {
  auto id = store::GetRecID(server, "ERROR");
  // The draw's error code is kept, and the message carries the entry's type, description and
  // action, so the entry's text still reaches the status log.
  if (!id.ok()) {
    // Without an ID the entry would overwrite another: keep it in the status log instead.
    core::log_failure(server, "subLogError",
                      Error(id.error().code, "entry not logged (" + type + ": " + description + " - " + action + ")"));
    return "";
  }
  store::ErrorRecord r{*id, sub_id, type, description, action, core::local_datetime(time)};
  // SaveErrorLog logs its own failures, so its status is dropped and the ID is returned even when
  // the row or the mail failed.
  ignore_failure(SaveErrorLog(server, std::move(r)), "SaveErrorLog has logged it");
  return *id;
}

Status SaveErrorLog(Server& server, store::ErrorRecord r) {
  VEXRA_TRY(store::write_error_row(server, r));
  const std::string to(platform::text::trim_blanks(server.store.general.ReportErrorsTo));
  if (to.empty()) return ok_status();
  const auto mail = store::error_mail(server.installation.OrganisationName, server.store.general.ReportErrorsTo, r);
  if (auto st = SendErrorMail(server, mail); !st.ok()) return store::logged(server, "SaveErrorLog", st.error());
  return ok_status();
}

}  // namespace vexra::mail
