/*
 * Describes each general setting as a row: its label, its editor type, its GENERALSETTINGS column,
 * and a pointer to either a string member or a bool member of GeneralSettings. shown_value and
 * write_general_settings both walk this same list, so a row added here is both shown and saved.
 * Writing builds one UPDATE from the columns the table actually has, then reports any missing
 * columns after the values that could be stored are stored.
 */
#include "console/settings_rows.h"

#include "platform/db/sql.h"
#include "store/row_io.h"
#include "store/server.h"

namespace vexra::console {

namespace db = platform::db;
using G = store::GeneralSettings;

const char* edit_type_name(EditType type) {
  switch (type) {
    case EditType::TEXT: return "TEXT";
    case EditType::BOOLEAN: return "BOOLEAN";
    case EditType::TEXTEDIT: return "TEXTEDIT";
    case EditType::DIR: return "DIR";
    case EditType::EMAIL: return "EMAIL";
    case EditType::PASSWORD: return "PASSWORD";
  }
  // Reached only for a value outside the enumerators.
  return "TEXT";
}

namespace {

SettingRow text(const char* label, const char* column, std::string G::*field, EditType type = EditType::TEXT) {
  // Exactly one of the two member pointers is set. shown_value and the writer tell the two kinds
  // of row apart by whether flag is null.
  return {label, type, column, field, nullptr};
}
SettingRow flag(const char* label, const char* column, bool G::*field) {
  return {label, EditType::BOOLEAN, column, nullptr, field};
}

}  // namespace

const std::vector<SettingRow>& general_setting_rows() {
  constexpr EditType kEdit = EditType::TEXTEDIT;
  // Built once. Its order is also the order of the SET list and of the bound values.
  static const std::vector<SettingRow> rows = {
      text("Vexra Submission Table", "VEXRASUBTABLE", &G::VEXRASUBTABLE),
      text("Sub.Config File Name", "SUBMISSIONFILE", &G::SUBMISSIONFILE),
      flag("Sub File Has Config Line", "SUBFILEHASDESC", &G::SUBFILEHASDESC),
      text("Attach.Config File Name", "ATTACHFILENAME", &G::ATTACHFILENAME),
      flag("Attach File Has Config Line", "ATTACHFILEHASDESC", &G::ATTACHFILEHASDESC),
      flag("Automtically Clear Up", "AutoTempDelete", &G::AutoTempDelete),
      flag("Send Receipts", "SendReceipts", &G::SendReceipts),
      text("Receipt Text", "ReceiptText", &G::ReceiptText, kEdit),
      text("Forward Receipts to", "ForwardReceiptsTo", &G::ForwardReceiptsTo),
      text("Report Errors To", "ReportErrorsTo", &G::ReportErrorsTo),
      flag("Register in Docvane", "RegisterInDocvane", &G::RegisterInDocvane),
      text("Default DV Project", "DEFAULTPROJECT", &G::DEFAULTPROJECT),
      flag("Email File Names are Truncated", "FileNamesTruncated", &G::FileNamesTruncated),
      text("Submitted From Definition", "SubFrom", &G::SubFrom),
      text("Submitted From Email Definition", "SubFromEmail", &G::SubFromEmail),
      text("Docvane Field for Sub ID", "DvSubIDField", &G::DvSubIDField),
      text("Docvane Field for BC ID", "DvBcIDField", &G::DvBcIDField),
      text("Docvane Field for LGPREF", "LGPREFField", &G::LGPREFField),
      flag("Send Website Receipts", "SendWebsiteReceipts", &G::SendWebsiteReceipts),
      flag("Send Website Results", "SendWebSiteResults", &G::SendWebSiteResults),
      text("Email Name for Website", "ConfirmWebsiteName", &G::ConfirmWebsiteName),
      text("Email Address for Website", "ConfirmWebsiteEmail", &G::ConfirmWebsiteEmail),
      flag("Send Results", "SendResults", &G::SendResults),
      text("Tracking Text", "TrackText", &G::TrackText, kEdit),
      text("Approval Text", "ApproveText", &G::ApproveText, kEdit),
      text("Rejection Text", "RejectText", &G::RejectText, kEdit),
      text("Prompt Text", "PromptText", &G::PromptText, kEdit),
      text("Overdue Text", "OverdueText", &G::OverdueText, kEdit),
      text("Payment Text", "PaymentText", &G::PaymentText, kEdit),
      text("Prompt Hour", "PromptTime", &G::PromptTime),
      flag("Prompting Enabled", "PromptEnabled", &G::PromptEnabled),
      text("Unpacking Temporary Path", "TEMPDIR", &G::TEMPDIR, EditType::DIR),
      text("Fwd Non Compliant Emails To", "BADEMAILSTO", &G::BADEMAILSTO, kEdit),
      text("Email Address to Notify of New Apps", "NOTIFY", &G::NOTIFY, kEdit),
  };
  return rows;
}

std::string shown_value(const G& g, const SettingRow& row) {
  // A bool setting is shown as "True" or "False"; a text setting is shown as stored.
  if (row.flag) return g.*row.flag ? "True" : "False";
  return g.*row.text;
}

Status write_general_settings(store::Server& server) {
  auto t = store::open_vexra_table(server, "GENERALSETTINGS");
  if (!t.ok()) return t.error();
  auto columns = store::table_columns(*t);
  if (!columns.ok()) return columns.error();
  const G& g = server.store.general;
  std::string sets, missing;
  db::Params values;
  for (const SettingRow& row : general_setting_rows()) {
    if (!store::has_column(*columns, row.column)) {
      missing += (missing.empty() ? "" : ", ") + std::string(row.column);
      continue;
    }
    // The placeholder and its value are added in the same step, so the n-th ? always binds the
    // n-th value.
    sets += (sets.empty() ? "" : ", ") + db::quote_ident(row.column) + " = ?";
    values.push_back(row.flag ? db::Value(g.*row.flag) : db::Value(g.*row.text));
  }
  // The table holds one row; an empty table stays empty.
  auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + sets, values);
  if (!n.ok()) return n.error();
  // Zero rows means there was nothing to update, and it is reported as not_found before any
  // missing columns are.
  if (*n == 0) return Error(Errc::not_found, "the GENERALSETTINGS table has no row");
  if (!missing.empty()) {
    // Reached after the present columns were written. For example, if two columns were missing,
    // the message lists both, comma-separated, and the values in server.store.general stay
    // unchanged in memory.
    return Error(Errc::missing_column, "GENERALSETTINGS has no column " + missing + ": kept for this run only");
  }
  return ok_status();
}

}  // namespace vexra::console
