#include "mail/lookups.h"

#include "mail/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/text/case.h"
#include "store/templates.h"
#include "platform/db/ddl.h"
#include "platform/db/key_table.h"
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
Result<DocEntry> first_entry(const core::DbContext& dbs, const std::string& key, const std::string& where,
                             const db::Params& params, const std::string& order_first = "") {
  auto t = core::OpenDBTable(dbs, "NEWMAIN", key);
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

// Whether a tag is cut from a subject as the classification cuts it: from a "{" to the first
// "}" after it. Only such a tag is inside a subject exactly when it is one of the subject's tags.
bool cut_as_a_tag(const std::string& tag) {
  return tag.size() >= 2 && tag.front() == '{' && tag.find('}') == tag.size() - 1;
}

// The SUBIDs of the logged submissions whose subject holds the tag (without regard to ASCII
// case), the latest first. Nulls sort first on both engines so that "latest" means the same
// everywhere.
Result<db::Rows> logged_subjects_holding(const core::DbContext& dbs, core::TableAccess& t, const std::string& tag) {
  const std::string select = "SELECT \"SUBID\" FROM " + t.quoted() + " WHERE ";
  const std::string order =
      " ORDER BY (\"MAILDATE\" IS NULL) ASC, \"MAILDATE\" DESC, LENGTH(\"SUBID\") DESC, \"SUBID\" DESC";
  const db::Params like{db::Value("%" + db::escape_like(ascii_upper(tag)) + "%")};
  const std::string like_form = select + "UPPER(\"MAILSUBJECT\") LIKE ? " + std::string(db::kLikeEscapeClause) + order;
  const db::TableDef* def = dbs.db.schema.table_def("VEXRA", "SUBMISSIONLOG");
  // PostgreSQL answers the LIKE from its own index; SQLite from the table of subject tags.
  if (t.conn().dialect() != db::Dialect::sqlite || !def || !cut_as_a_tag(tag)) return t.conn().query(like_form, like);
  const std::string pairs = db::index_name(*def, store::subject_tag_index(), t.table());
  auto rows = db::query_with_key_table(t.conn(), *def, t.table(), pairs,
                                       select + db::sqlite_key_match("SubID", pairs, false) + order, {tag});
  if (!rows && db::missing_key_table(rows.error(), pairs)) return t.conn().query(like_form, like);
  return rows;
}

}  // namespace

std::string submission_doc_number(const std::string& sub_id) { return sub_id + "/A"; }

Result<std::string> FindSubIDfromGUID(const core::DbContext& dbs, const std::string& tag) {
  if (trim_blanks(tag).empty()) return std::string();
  auto t = core::OpenDBTable(dbs, "SUBMISSIONLOG", "VEXRADB");
  if (!t) {
    core::log_failure(dbs, "FindSubIDfromGUID", t.error());
    return t.error();
  }
  auto rows = logged_subjects_holding(dbs, *t, tag);
  if (!rows) {
    core::log_failure(dbs, "FindSubIDfromGUID", rows.error());
    return rows.error();
  }
  return rows->empty() ? std::string() : std::string(trim_blanks(rows->rows.front().text("SUBID")));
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

Result<DocEntry> FindDocEntryByField(const core::DbContext& dbs, const std::string& value, const std::string& column,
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
  return first_entry(dbs, "MAIN", where, params);
}

Result<std::string> FindSubDocEntry(Server& server, const std::string& sub_id) {
  const std::string id(trim_blanks(sub_id));
  if (id.empty()) return std::string();
  auto e = spreadsheet_entry(server, id);
  if (!e) return e.error();
  return e->DRGTYPE;
}

}  // namespace vexra::mail
