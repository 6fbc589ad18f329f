#include "mail/lookups.h"

#include "mail/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/text/case.h"
#include "store/templates.h"
#include "platform/db/sql.h"

namespace vexra::mail {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

DocEntry entry_of(const db::Row& row) {
  DocEntry e;
  e.DWGNO = trim_blanks(row.text("DWGNO"));
  e.SHEETNO = trim_blanks(row.text("SHEETNO"));
  e.DBSOURCE = trim_blanks(row.text("DBSOURCE"));
  e.DRGTYPE = trim_blanks(row.text("DRGTYPE"));
  e.EXT = trim_blanks(row.text("EXT"));
  return e;
}

constexpr const char* kEntryColumns = "SELECT \"DWGNO\", \"SHEETNO\", \"DBSOURCE\", \"DRGTYPE\", \"EXT\" FROM ";
constexpr const char* kEntryOrder = "\"DWGNO\", \"SHEETNO\"";

// The first register entry of `key` matching `where` (values bound), in a defined order;
// `order_first` (with its values at the end of params) sorts before number and sheet.
Result<DocEntry> first_entry(Server& server, const std::string& key, const std::string& where,
                             const db::Params& params, const std::string& order_first = "") {
  auto t = core::OpenDBTable(server, "NEWMAIN", key);
  if (!t) return t.error();
  auto row = t->conn().query_one(
      kEntryColumns + t->quoted() + " WHERE " + where + " ORDER BY " + order_first + kEntryOrder, params);
  if (!row) return row.error();
  return *row ? entry_of(**row) : DocEntry{};
}

// The spreadsheet of a Sub ID: its entry carries the Sub ID in the column DvSubIDField names
// and the extension of the submission template's spreadsheets. Among several, the one
// numbered as a spreadsheet comes first: "<Sub ID>/A" (e-submission), then
// "<Sub ID>/<portal reference>/A" (Planning Portal), so that an attachment of the same
// extension is not taken for it. Without DvSubIDField only those two numbers are looked at.
Result<DocEntry> spreadsheet_entry(Server& server, const std::string& sub_id) {
  auto ext = store::submission_sheet_extension(server.store.templates.SUBTEMPLATE);
  if (!ext) return ext.error();
  const std::string e_number = submission_doc_number(sub_id);
  const std::string portal_numbers = db::escape_like(sub_id + "/") + "%/A";
  const std::string like = " LIKE ? " + std::string(db::kLikeEscapeClause);
  const std::string column = std::string(platform::text::trim_blanks(server.store.general.DvSubIDField));
  std::string where = "UPPER(TRIM(\"EXT\")) = ?";
  db::Params params{db::Value(platform::text::ascii_upper(*ext))};
  if (column.empty()) {
    where += " AND (\"DWGNO\" = ? OR \"DWGNO\"" + like + ")";
    params.emplace_back(e_number);
    params.emplace_back(portal_numbers);
  } else {
    where = db::quote_ident(column) + " = ? AND " + where;
    params.insert(params.begin(), db::Value(sub_id));
  }
  params.emplace_back(e_number);
  params.emplace_back(portal_numbers);
  return first_entry(server, "KRVDB", where, params,
                     "CASE WHEN \"DWGNO\" = ? THEN 0 WHEN \"DWGNO\"" + like + " THEN 1 ELSE 2 END, ");
}

}  // namespace

std::string submission_doc_number(const std::string& sub_id) { return sub_id + "/A"; }

Result<std::string> FindSubIDfromGUID(Server& server, const std::string& tag) {
  if (trim_blanks(tag).empty()) return std::string();
  auto t = core::OpenDBTable(server, "SUBMISSIONLOG", "VEXRADB");
  if (!t) {
    core::log_failure(server, "FindSubIDfromGUID", t.error());
    return t.error();
  }
  // Nulls sort first on both engines so that "latest" means the same everywhere.
  const std::string sql = "SELECT \"SUBID\" FROM " + t->quoted() +
                          " WHERE UPPER(\"MAILSUBJECT\") LIKE ? " + std::string(db::kLikeEscapeClause) +
                          " ORDER BY (\"MAILDATE\" IS NULL) ASC, \"MAILDATE\" DESC, LENGTH(\"SUBID\") DESC, "
                          "\"SUBID\" DESC";
  auto row = t->conn().query_one(sql, {db::Value("%" + db::escape_like(ascii_upper(tag)) + "%")});
  if (!row) {
    core::log_failure(server, "FindSubIDfromGUID", row.error());
    return row.error();
  }
  return *row ? std::string(trim_blanks((*row)->text("SUBID"))) : std::string();
}

Result<DocEntry> FindDVEntry(Server& server, const store::SubmissionRecord& record) {
  const std::string sub_id(trim_blanks(record.SubID));
  if (sub_id.empty()) return DocEntry{};
  auto e = spreadsheet_entry(server, sub_id);
  if (!e) {
    core::log_failure(server, "FindDVEntry", e.error());
    return e.error();
  }
  e->DRGTYPE.clear();
  e->EXT.clear();
  return e;
}

Result<DocEntry> FindDocEntryByField(Server& server, const std::string& value, const std::string& column,
                                     const std::string& drawing_type, const std::string& extension) {
  if (trim_blanks(column).empty()) return Error(Errc::invalid_argument, "no register column named for the look-up");
  std::string where = db::quote_ident(trim_blanks(column)) + " = ? AND ";
  db::Params params{db::Value(value)};
  if (!extension.empty()) {
    where += "UPPER(TRIM(\"EXT\")) = ?";
    params.emplace_back(ascii_upper(trim_blanks(extension)));
  } else {
    where += "\"DRGTYPE\" = ?";
    params.emplace_back(drawing_type);
  }
  return first_entry(server, "MAIN", where, params);
}

Result<std::string> FindSubDocEntry(Server& server, const std::string& sub_id) {
  const std::string id(trim_blanks(sub_id));
  if (id.empty()) return std::string();
  auto e = spreadsheet_entry(server, id);
  if (!e) return e.error();
  return e->DRGTYPE;
}

}  // namespace vexra::mail
