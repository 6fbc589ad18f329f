/*
 * Reads the workflow tables of the document system and defines the key by which an instance names
 * a document. Definitions (WORKFLOWS, WORKFLOWPATHS) are opened under KRVDB, and instances
 * (WORKFLOWDOCS, WORKFLOWENTRIES) under the document's source or a given key. Every instance
 * lookup by document goes through SelectRowsNamingDocument, which takes candidate rows from
 * rows_by_document_key and keeps those whose Document list holds the key as a whole entry
 * (DocumentListHolds). The Result readers fail on a Null required column, while the dv readers log
 * each failing field through FieldReader and report only whether the row could be read.
 */
#include "docreg/workflow_tables.h"

#include "docreg/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/workflow_doc_keys.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_iequals;
using platform::text::trim_blanks;

namespace db = platform::db;
using core::CleanStr;

// CleanStr runs before the empty test, so a DBSOURCE that cleans to empty also maps to "MAIN".
std::string DocumentSource(const DocumentRecord& record) {
  std::string source = CleanStr(record.DBSOURCE);
  return source.empty() ? "MAIN" : source;
}

// Example: DWGNO " SUB42/A ", SHEETNO "01" and an empty DBSOURCE give "SUB42/A,01,MAIN", the form
// stored in WORKFLOWDOCS.Document.
std::string DocumentKey(const DocumentRecord& record) {
  return CleanStr(record.DWGNO) + "," + CleanStr(record.SHEETNO) + "," + DocumentSource(record);
}

// The list is split at each ';', and each piece is trimmed of blanks and compared to the key in
// full, ignoring ASCII case. For "b,01,main; sub42/a,01,main ;C", the second piece matches
// "SUB42/A,01,MAIN". "SUB42/A,01,MAINX" does not match, because the comparison is never a
// substring test.
bool DocumentListHolds(std::string_view document, std::string_view key) {
  std::size_t start = 0;
  // The loop runs while start <= size so that the piece after the last ';' (or the whole value
  // when it has no ';') is also tested.
  while (start <= document.size()) {
    std::size_t end = document.find(';', start);
    if (end == std::string_view::npos) end = document.size();
    if (ascii_iequals(trim_blanks(document.substr(start, end - start)), key)) return true;
    // After the last piece, end equals size, so start becomes size + 1 and the loop stops.
    start = end + 1;
  }
  return false;
}

Result<db::Rows> SelectRowsNamingDocument(core::TableAccess& t, const std::string& key,
                                          const std::string& condition,
                                          const std::vector<db::Value>& params) {
  // These are only candidates. `condition` and `params` are handed on to narrow them, for example
  // by Type.
  auto rows = rows_by_document_key(t, key, condition, params);
  if (!rows) return rows.error();
  // The candidates may hold the key inside a longer key (SUB42/A,01,MAIN in XSUB42/A,01,MAIN)
  // or share a DocId with a row that holds it.
  db::Rows exact{rows->columns, {}};
  for (auto& row : rows->rows) {
    if (DocumentListHolds(row.text("Document"), key)) exact.rows.push_back(std::move(row));
  }
  return exact;
}

namespace {

// Values read through this helper lose leading and trailing blanks, so a stored Waiting of
// "PLANNERS " comes back as "PLANNERS".
std::string trimmed(const db::Row& row, const char* column) { return std::string(trim_blanks(row.text(column))); }

// A Null aborts the caller's whole read with a parse error that names the column. Other values are
// narrowed to 16 bits.
Result<std::int16_t> required_int(const db::Row& row, const char* column) {
  if (row.is_null(column)) return Error(Errc::parse, std::string("'") + column + "' is Null");
  return static_cast<std::int16_t>(row.integer(column));
}

Result<bool> required_flag(const db::Row& row, const char* column) {
  if (row.is_null(column)) return Error(Errc::parse, std::string("'") + column + "' is Null");
  return row.flag(column);
}

// Only the quoted column name goes into the SQL text. The value is always bound as a parameter.
std::string eq(const char* column) { return db::quote_ident(column) + " = ?"; }

}  // namespace

// The table is opened under the document's source, so a document of source ARCH is looked up in
// that source's table, not in MAIN. IDs come in DocId order and are appended to whatever `ids`
// already holds.
Status ListDocWorkflowIds(const core::DbContext& dbs, const DocumentRecord& record,
                          const std::string& type, std::string& ids) {
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", DocumentSource(record));
  if (!t) return t.error();
  // Only "" or exactly "ALL" means every type. "all" becomes a Type filter like any other value.
  bool every_type = type.empty() || type == "ALL";
  auto rows = every_type ? SelectRowsNamingDocument(*t, DocumentKey(record))
                         : SelectRowsNamingDocument(*t, DocumentKey(record), eq("Type"), {type});
  if (!rows) return rows.error();
  for (const auto& row : *rows) {
    std::string id = trimmed(row, "DocId");
    // When `ids` is empty, the first ID goes in without a separator. Existing text such as "W0"
    // gets ";W1" appended.
    ids = ids.empty() ? id : ids + ";" + id;
  }
  return ok_status();
}

// Only Type "ECN" rows are searched, in the KRVDB table. When several rows match, the first in
// DocId order is used.
Result<std::optional<ChangeNote>> FindChangeNote(const core::DbContext& dbs, const DocumentRecord& record) {
  std::string tmpos = CleanStr(record.TMPOS);
  if (tmpos.empty()) return std::optional<ChangeNote>();
  // The change note names the document by TMPOS in the place of its number.
  std::string key = tmpos + "," + CleanStr(record.SHEETNO) + "," + DocumentSource(record);
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", "KRVDB");
  if (!t) return t.error();
  auto rows = SelectRowsNamingDocument(*t, key, eq("Type"), {"ECN"});
  if (!rows) return rows.error();
  // No matching row gives an empty optional, not an error.
  if (rows->empty()) return std::optional<ChangeNote>();
  const auto& row = (*rows)[0];
  return std::optional<ChangeNote>(ChangeNote{trimmed(row, "DocId"), trimmed(row, "ComApply")});
}

// An empty name returns at once, without opening the table.
Result<std::optional<WorkflowHeader>> LoadWorkflowHeader(const core::DbContext& dbs,
                                                         const std::string& name) {
  if (name.empty()) return std::optional<WorkflowHeader>();
  auto t = core::OpenDBTable(dbs, "WORKFLOWS", "KRVDB");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + eq("NAME"), {name});
  if (!row) return row.error();
  // query_one succeeded but found no row, so the result is an empty optional.
  if (!*row) return std::optional<WorkflowHeader>();
  const db::Row& r = **row;
  return std::optional<WorkflowHeader>(WorkflowHeader{trimmed(r, "Description"), trimmed(r, "Prepath"),
                                                      trimmed(r, "Postpath"), trimmed(r, "Supervisor")});
}

// ORDER BY StatePos sorts the states whatever their insertion order. States stored at positions 5,
// 1 and 3 come back as 1, 3, 5. A path with no rows gives an empty vector.
Result<std::vector<PathState>> LoadPathStates(const core::DbContext& dbs, const std::string& path) {
  auto t = core::OpenDBTable(dbs, "WORKFLOWPATHS", "KRVDB");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + eq("NAME") +
                                  " ORDER BY " + db::quote_ident("StatePos"),
                              {path});
  if (!rows) return rows.error();
  std::vector<PathState> states;
  for (const auto& row : *rows) {
    PathState s;
    s.StateName = trimmed(row, "StateName");
    // A single Null StatePos or AutoUpstate fails the whole read, and no partial list is returned.
    auto pos = required_int(row, "StatePos");
    if (!pos) return pos.error();
    s.StatePos = *pos;
    s.StateSignGroup = trimmed(row, "StateSignGroup");
    s.Notify = trimmed(row, "Notify");
    auto up = required_flag(row, "AutoUpstate");
    if (!up) return up.error();
    s.AutoUpstate = *up;
    states.push_back(std::move(s));
  }
  return states;
}

Result<std::vector<WorkflowEntry>> LoadDocEntries(const core::DbContext& dbs, const std::string& doc_id,
                                                  std::string& key) {
  // The key is written back through the reference, so a caller passing "" learns that "MAIN" was
  // used.
  if (key.empty()) key = "MAIN";
  auto t = core::OpenDBTable(dbs, "WORKFLOWENTRIES", key);
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + eq("DocId") +
                                  " ORDER BY " + db::quote_ident("Position"),
                              {doc_id});
  if (!rows) return rows.error();
  std::vector<WorkflowEntry> entries;
  for (const auto& row : *rows) {
    WorkflowEntry e;
    auto pos = required_int(row, "Position");
    if (!pos) return pos.error();
    e.Position = *pos;
    e.StateName = trimmed(row, "StateName");
    e.SignBy = trimmed(row, "SignBy");
    // SignDate is required, like Position: a Null fails the read.
    auto date = row.datetime("SignDate");
    if (!date) return Error(Errc::parse, "'SignDate' is Null");
    e.SignDate = core::general_date(*date);
    e.Comment = trimmed(row, "Comment");
    e.Signed = trimmed(row, "Signed");
    entries.push_back(std::move(e));
  }
  return entries;
}

// Like ListDocWorkflowIds, this reads the table of the document's source and filters by the
// whole-key test.
Result<std::vector<DocWorkflow>> ListDocWorkflowDocs(const core::DbContext& dbs,
                                                     const DocumentRecord& record) {
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", DocumentSource(record));
  if (!t) return t.error();
  auto rows = SelectRowsNamingDocument(*t, DocumentKey(record));
  if (!rows) return rows.error();
  std::vector<DocWorkflow> docs;
  for (const auto& row : *rows) {
    DocWorkflow d;
    d.DocId = trimmed(row, "DocId");
    d.WorkflowState = trimmed(row, "WorkflowState");
    // Trimming here removes the blank that the writers append, so a stored " " reads as "".
    d.Waiting = trimmed(row, "Waiting");
    auto complete = required_flag(row, "Complete");
    if (!complete) return complete.error();
    d.Complete = *complete;
    // LastAction stays an optional, and a Null is returned as nullopt instead of failing.
    d.LastAction = row.datetime("LastAction");
    d.Type = trimmed(row, "Type");
    docs.push_back(std::move(d));
  }
  return docs;
}

namespace {

// Reads the fields of one definition row; a field that fails is logged and keeps its value.
class FieldReader {
 public:
  FieldReader(Server& server, const char* where, const db::Row& row)
      : server_(server), where_(where), row_(row) {}
  // A Null text value becomes "" without a log line. Only a column missing from the row is logged.
  void text(const char* column, std::string& field) {
    const db::Value* v = row_.find(column);
    if (v) field = v->as_text();  // Null reads as ""
    else missing(column, "is missing");
  }
  // A Null or missing column is logged and the field keeps its prior value. A Null PROMPTDAYS
  // leaves a caller's 99 in place.
  void int16(const char* column, std::int16_t& field) {
    if (const db::Value* v = value(column)) field = static_cast<std::int16_t>(v->as_int());
  }
  void flag(const char* column, bool& field) {
    if (const db::Value* v = value(column)) field = v->as_flag();
  }

 private:
  const db::Value* value(const char* column) {
    const db::Value* v = row_.find(column);
    if (!v || v->is_null()) {
      missing(column, v ? "is Null" : "is missing");
      return nullptr;
    }
    return v;
  }
  // The line reads "<where>:'<column>' <what>", for example "dvReadWorkFlowPathState:'PROMPTDAYS'
  // is Null".
  void missing(const char* column, const char* what) {
    core::log_error_line(server_, std::string(where_) + ":'" + column + "' " + what, true);
  }
  Server& server_;
  const char* where_;
  // This is a reference to the caller's row, so a FieldReader must not outlive the row it was
  // built on.
  const db::Row& row_;
};

// The first row of a definition table under KRVDB, or nullopt (a failure is logged).
std::optional<db::Row> definition_row(const core::DbContext& dbs, const char* where, const char* table,
                                      const std::string& condition, const db::Params& params) {
  auto t = core::OpenDBTable(dbs, table, "KRVDB");
  if (!t) {
    core::log_failure(dbs, where, t.error());
    return std::nullopt;
  }
  // A query that runs but finds nothing returns an empty optional without logging. Only failures
  // to open or query are logged.
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + condition, params);
  if (!row) {
    core::log_failure(dbs, where, row.error());
    return std::nullopt;
  }
  return *row;
}

}  // namespace

// record.Name selects the row. Fields are read with as_text and are not trimmed. A false result
// means the row is absent or unreadable, and the record is then untouched.
bool dvReadWorkFlow(Server& server, WorkflowRecord& record) {
  auto row = definition_row(server, "dvReadWorkFlow", "WORKFLOWS", eq("NAME"), {record.Name});
  if (!row) return false;
  FieldReader r(server, "dvReadWorkFlow", *row);
  r.text("Description", record.Description);
  r.text("Prepath", record.Prepath);
  r.text("Postpath", record.Postpath);
  r.text("Supervisor", record.Supervisor);
  return true;
}

bool dvReadWorkFlowPathState(Server& server, const std::string& path,
                             const std::string& state, PathStateRecord& record) {
  // The row is picked by path NAME and STATENAME together. Field failures are logged under this
  // function's name.
  auto row = definition_row(server, "dvReadWorkFlowPathState", "WORKFLOWPATHS",
                            eq("NAME") + " AND " + eq("STATENAME"), {path, state});
  if (!row) return false;
  FieldReader r(server, "dvReadWorkFlowPathState", *row);
  r.text("NAME", record.Name);
  r.text("StateName", record.StateName);
  r.int16("StatePos", record.StatePos);
  r.text("StateSignGroup", record.StateSignGroup);
  r.text("Notify", record.Notify);
  r.flag("AutoUpstate", record.AutoUpstate);
  r.int16("PROMPTDAYS", record.PROMPTDAYS);
  r.int16("TIMESPANDAYS", record.TIMESPANDAYS);
  return true;
}

}  // namespace vexra::docreg
