/*
 * Moves the fields of a gateway reply into stored records. reply_value is the single lookup every
 * writer uses: it trims the name, refuses SUBID, and treats an IndexOf of 0 as no such field.
 * SAVELKXML works column by column over the submission table, and subUpdateDocFromReply copies the
 * SubFieldMap fields into a register document. save_with_ids then stamps the two IDs and saves.
 * The path subUpdateDocFromReply returns is the file subUpdateXLSubmissionDoc fills through
 * workbook names.
 */
#include "tasks/reply_updates.h"

#include <map>

#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "intake/submission_table.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "platform/sheet/workbook.h"
#include "platform/text/case.h"
#include "mail/error_log.h"
#include "tasks/server.h"
#include "tasks/stored_file.h"

namespace vexra::tasks {

namespace db = platform::db;
namespace gw = platform::gateway;
using platform::text::iequals;
using platform::text::to_upper;

namespace {

// The reply's value for a name, when the reply carries that field and it is not SUBID.
std::optional<std::string> reply_value(const gw::Request& reply, const std::string& name) {
  const std::string n = platform::text::trimmed(name);
  if (n.empty() || iequals(n, "SUBID")) return std::nullopt;
  const int i = reply.IndexOf(n);
  // An index of 0 is treated as "the reply has no such field".
  if (i == 0) return std::nullopt;
  return reply.GetValue(i);
}

}  // namespace

Status SAVELKXML(Server& server, const std::string& sub_id, const gw::Request& reply, bool only_app_no) {
  core::log_line(server, "Updating Subtable");
  const std::string table = server.store.general.VEXRASUBTABLE;
  if (platform::text::trim_blanks(table).empty()) return Error(Errc::not_found, "no submission table is set (VEXRASUBTABLE)");
  auto t = core::OpenDBTable(server, table, "VEXRA");
  if (!t) return t.error();
  db::Catalog catalog(t->conn());
  auto cols = catalog.columns(t->table());
  if (!cols) return cols.error();
  const db::ColumnInfo* key = nullptr;
  for (const auto& c : *cols)
    if (iequals(c.name, "SUBID")) key = &c;
  if (!key) return Error(Errc::missing_column, "'" + table + "' has no column SUBID");

  std::vector<std::pair<std::string, db::Value>> values;
  for (const auto& col : *cols) {
    // The key column is skipped by address. With only_app_no, every column except APPNO is
    // skipped.
    if (&col == key || (only_app_no && !iequals(col.name, "APPNO"))) continue;
    auto text = reply_value(reply, col.name);
    if (!text) continue;
    bool cut = false;
    // An empty result means the text does not fit the column; cut reports that the text was
    // shortened to the column's size.
    auto value = intake::sub_table_value(col, *text, cut);
    if (!value) {
      const std::string why = "the value does not fit the column";
      // With only_app_no, nothing is written when APPNO does not fit.
      if (only_app_no) return Error(Errc::invalid_argument, "APPNO: " + why);
      mail::subLogError(server, "SAVELKXML", "Unable to Update all fields - " + why + " - " + col.name, server.now(),
                         sub_id, "Ignored - field left blank -");
      continue;
    }
    if (cut) core::log_line(server, "SAVELKXML " + sub_id + ": the value of " + col.name + " was cut to " +
                                        std::to_string(col.size) + " characters");
    values.emplace_back(col.name, std::move(*value));
  }
  // values is empty here both when the table has no APPNO column and when the reply carries no
  // APPNO field; both give this error.
  if (only_app_no && values.empty()) return Error(Errc::missing_column, "'" + table + "' has no column APPNO");

  // The row is keyed by the SUBID column as the catalog spells it.
  auto written = intake::write_sub_table_row(*t, key->name, sub_id, values);
  if (!written) return written.error();
  core::log_line(server, "Completed Updating Subtable");
  return ok_status();
}

Result<std::vector<DocRef>> subGetSubDocuments(Server& server, const std::string& sub_id) {
  const std::string column = platform::text::trimmed(server.store.general.DvSubIDField);
  if (column.empty()) return Error(Errc::not_found, "no register column holds the Sub ID (DvSubIDField)");
  auto t = core::OpenDBTable(server, "NEWMAIN", "MAIN");
  if (!t) return t.error();
  // The column name is quoted and the Sub ID is bound as a parameter; sorting by DWGNO and then
  // SHEETNO gives the order the header describes.
  auto rows = t->conn().query("SELECT \"DWGNO\", \"SHEETNO\" FROM " + t->quoted() + " WHERE " +
                                  db::quote_ident(column) + " = ? ORDER BY \"DWGNO\", \"SHEETNO\"",
                              {sub_id});
  if (!rows) return rows.error();
  std::vector<DocRef> out;
  for (const auto& row : *rows) {
    auto text = [&](const char* name) {
      auto v = row.get(name);
      // A column missing from the row gives an empty string.
      return v ? v->as_text() : std::string();
    };
    // Every reference gets key "MAIN", the table the query read.
    out.push_back({text("DWGNO"), text("SHEETNO"), "MAIN"});
  }
  return out;
}

Result<std::optional<std::filesystem::path>> subUpdateDocFromReply(Server& server, const DocRef& doc,
                                                                   const std::string& sub_id, const std::string& bc_id,
                                                                   const gw::Request& reply) {
  docreg::DocumentRecord record;
  std::string key = doc.key;
  auto found = docreg::ReadRdb(server, doc.DWGNO, doc.SHEETNO, key, record);
  if (!found) return found.error();
  if (!*found) return Error(Errc::not_found, "no document " + doc.DWGNO + " sheet " + doc.SHEETNO);
  const docreg::DocumentRecord none;
  for (const auto& entry : server.store.SubFieldMap) {
    const std::string column = platform::text::trimmed(entry.DvField);
    if (column.empty()) continue;
    // The column name is upper-cased. Map entries whose field the reply lacks leave the document's
    // value unchanged.
    if (auto value = reply_value(reply, entry.AppField)) docreg::SetDocValue(server, record, to_upper(column), *value, none, false);
  }
  // An error from the ID stamp or the save returns at once, before any file is offered.
  VEXRA_TRY(save_with_ids(server, {doc.DWGNO, doc.SHEETNO, key}, record, sub_id, bc_id));
  const std::string ext = to_upper(platform::text::trim_blanks(record.EXT));
  // ISSUE must be exactly "ISSUED" after trimming, but the extension is compared upper-cased. For
  // example, ISSUE "DRAFT" with EXT ".xlsx" yields FILEDESC + ".xlsx".
  if (platform::text::trim_blanks(record.ISSUE) == "ISSUED" || (ext != ".XLS" && ext != ".XLSX")) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(stored_file(platform::text::trimmed(record.FILEDESC) + platform::text::trimmed(record.EXT)));
}

Status save_with_ids(Server& server, const DocRef& doc, docreg::DocumentRecord& record, const std::string& sub_id,
                     const std::string& bc_id) {
  const docreg::DocumentRecord none;
  const auto& g = server.store.general;
  // A blank setting means that ID is not written.
  if (!platform::text::trim_blanks(g.DvSubIDField).empty()) docreg::SetDocValue(server, record, to_upper(platform::text::trim_blanks(g.DvSubIDField)), sub_id, none, false);
  if (!platform::text::trim_blanks(g.DvBcIDField).empty()) docreg::SetDocValue(server, record, to_upper(platform::text::trim_blanks(g.DvBcIDField)), bc_id, none, false);
  std::string number = doc.DWGNO, sheet = doc.SHEETNO, key = doc.key, note;
  if (!docreg::fnSaveDoc(server, number, sheet, "OLD", key, record, note)) {
    return Error(Errc::database, "document " + doc.DWGNO + " sheet " + doc.SHEETNO + " not saved: " + note);
  }
  return ok_status();
}

Status subUpdateXLSubmissionDoc(Server& server, const std::filesystem::path& path, const gw::Request& reply) {
  namespace sheet = platform::sheet;
  core::log_line(server, "Updating XL Submission Doc" + path.string());
  // done logs a failure with the path, and it logs "Spreadsheet done" on every path after the file
  // check.
  auto done = [&](Status st) {
    if (!st.ok()) core::log_error_line(server, "subUpdateXLSubmissionDoc:" + path.string() + " " + st.error().message);
    core::log_line(server, "Spreadsheet done");
    return st;
  };
  std::error_code ec;
  // The error_code form does not throw; a file-system error is treated like a missing file and
  // returns success.
  if (!std::filesystem::is_regular_file(path, ec)) {
    core::log_line(server, "XL File didnt exist " + path.string());
    core::log_line(server, "Spreadsheet done");
    return ok_status();
  }
  core::log_line(server, "About to open workbook " + path.string());
  // The format is detected before opening so that the save writes the workbook back in the same
  // format.
  auto format = sheet::detect_format(path);
  if (!format) return done(format.error());
  auto wb = sheet::Workbook::open(path);
  if (!wb) return done(wb.error());
  core::log_line(server, "Sheet Count=" + std::to_string(wb->sheet_names().size()));
  for (const auto& entry : server.store.SubFieldMap) {
    if (platform::text::trim_blanks(entry.FieldName).empty()) continue;
    // A name the workbook cannot set is skipped without stopping the others.
    if (auto value = reply_value(reply, entry.AppField)) (void)wb->set_name(platform::text::trimmed(entry.FieldName), *value);
  }
  core::log_line(server, "About to save spreadsheet");
  Status saved = wb->save(path, *format);
  if (saved.ok()) core::log_line(server, "About to close spreadsheet");
  return done(saved);
}

}  // namespace vexra::tasks
