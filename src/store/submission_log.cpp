/*
 * Reads and writes the SUBMISSIONLOG row of a submission and builds the index that finds a
 * submission by a subject tag. Each open of the table first renames an old DVREFERENCE column to
 * BCREF, so later SQL can name BCREF. subSaveSubLog hands write_log_row a list of column
 * assignments keyed by SubID. LoadSubLog selects by Sub ID or by BCREF and fills a
 * SubmissionRecord through a FieldReader. The reader's failure count sets fully_loaded, and a
 * later save reads that flag to decide whether empty references may overwrite stored ones.
 */
#include "store/submission_log.h"

#include "core/schema_upkeep.h"
#include "platform/text/case.h"
#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/key_table.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

constexpr const char* kTable = "SUBMISSIONLOG";

// Older server databases call the back-office reference DVREFERENCE: rename it on sight.
void upgrade_bcref(const core::DbContext& dbs, core::TableAccess& t) {
  auto columns = table_columns(t);
  // The rename happens only when BCREF is absent and DVREFERENCE is present; a table whose columns
  // cannot be listed is left as it is.
  if (!columns.ok() || has_column(*columns, "BCREF") || !has_column(*columns, "DVREFERENCE")) return;
  core::fnRenameField(dbs, "VEXRA", kTable, "DVREFERENCE", "BCREF");
}

}  // namespace

platform::db::IndexDef subject_tag_index() {
  db::IndexDef ix;
  ix.name = "SUBMISSIONLOG_SUBJECT_TAGS";
  ix.columns = {"SubID", "MailSubject"};
  // Each step cuts from rest the text from its first '{' through the next '}', then continues just
  // after that '{', and stops when no '{' is left. For example, MailSubject 'Re {A1} {B2}' gives
  // the keys '{A1}' and '{B2}'.
  ix.sqlite_sql = db::sqlite_key_table("SubID", "MailSubject",
                                       {.start = "value",
                                        .key = "SUBSTR(rest, INSTR(rest, '{'), INSTR(SUBSTR(rest, INSTR(rest, '{')), '}'))",
                                        .rest = "SUBSTR(rest, INSTR(rest, '{') + 1)",
                                        .more = "INSTR(rest, '{') > 0"});
  // The trigram index covers UPPER of the subject, so only searches written against
  // UPPER(MAILSUBJECT) match its expression.
  ix.pg_sql = {"CREATE EXTENSION IF NOT EXISTS pg_trgm",
               "CREATE INDEX IF NOT EXISTS \"{NAME}\" ON {TABLE} USING gin ((UPPER(\"MAILSUBJECT\"::text)) gin_trgm_ops)"};
  ix.optional = true;
  return ix;
}

void upgrade_bcref_column(const core::DbContext& dbs) {
  auto t = open_vexra_table(dbs, kTable);
  if (t.ok()) upgrade_bcref(dbs, *t);
}

Status subSaveSubLog(const core::DbContext& dbs, const SubmissionRecord& rec) {
  constexpr const char* where = "subSaveSubLog";
  core::log_line(dbs, "Logging Submission " + rec.SubID);
  // This check runs before the table is opened, so an ID made only of blanks writes nothing.
  if (trim_blanks(rec.SubID).empty()) {
    return logged(dbs, where, Error(Errc::invalid_argument, "no Sub ID: submission not logged"));
  }
  {
    // The table is opened here only so that DVREFERENCE is renamed before the write; the block
    // ends this access before write_log_row runs.
    auto t = open_vexra_table(dbs, kTable);
    if (!t.ok()) return logged(dbs, where, t.error());
    upgrade_bcref(dbs, *t);
  }
  // An empty MailAddress makes the agent's name and address go into MailFrom and MailAddress.
  bool to_agent = rec.MailAddress.empty();
  // A record that was not read whole must not blank the references stored with the row.
  bool keep_refs = !rec.fully_loaded;
  // The third value is true only for a reference that is empty in a record not read whole, which
  // keeps that column's stored value.
  std::vector<Assignment> a = {
      {"MailFrom", to_agent ? rec.AgentName : rec.MailFrom},
      {"MailDate", rec.MailDate},
      {"MailSubject", rec.MailSubject},
      {"ReceiptRef", rec.ReceiptRef, keep_refs && rec.ReceiptRef.empty()},
      {"MailAddress", to_agent ? rec.AgentEmail : rec.MailAddress},
      {"MailText", rec.MailText},
      {"LGPREF", rec.LGPRef},
      {"NUMDOCS", rec.NUMDOCS},
      {"SubApproved", rec.SubApproved},
      {"SubComplete", rec.SubComplete},
      {"BCREF", rec.BCREF, keep_refs && rec.BCREF.empty()},
      {"PPREF", rec.PPREF, keep_refs && rec.PPREF.empty()},
  };
  return write_log_row(dbs, where, kTable, "SubID", rec.SubID, a);
}

Status LoadSubLog(Server& server, std::string& sub_id, SubmissionRecord& record, std::string& bc_ref) {
  constexpr const char* where = "LoadSubLog";
  auto t = open_vexra_table(server, kTable);
  if (!t.ok()) return logged(server, where, t.error());
  upgrade_bcref(server, *t);
  // An empty bc_ref means the look-up is by Sub ID; otherwise only BCREF is searched and sub_id is
  // not used to find the row.
  bool by_sub = bc_ref.empty();
  const char* key = by_sub ? "SUBID" : "BCREF";
  std::string sql = "SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident(key) + " = ?";
  core::log_line(server, "SLL:" + sql + " (" + (by_sub ? sub_id : bc_ref) + ")");
  auto row = t->conn().query_one(sql, {by_sub ? sub_id : bc_ref});
  if (!row.ok()) return logged(server, where, row.error());
  // Without a row, every field of the record is left as passed.
  if (row->has_value()) {
    FieldReader r(server, **row, where);
    r.strict_text("SUBID", record.SubID);
    r.text("BCREF", record.BCREF);
    r.text("MAILFROM", record.MailFrom);
    r.date("MAILDATE", record.MailDate);
    r.text("MAILSUBJECT", record.MailSubject);
    r.text("RECEIPTREF", record.ReceiptRef);
    r.text("MAILADDRESS", record.MailAddress);
    r.text("MAILTEXT", record.MailText);
    r.text("LGPREF", record.LGPRef);
    r.whole("NUMDOCS", record.NUMDOCS, -32768, 32767);
    r.flag("SubApproved", record.SubApproved);
    r.flag("SubComplete", record.SubComplete);
    r.text("PPREF", record.PPREF);
    // Any column that failed to read leaves fully_loaded false, so a later subSaveSubLog cannot
    // blank ReceiptRef, BCREF or PPREF.
    record.fully_loaded = r.failures() == 0;
  }
  // The other key, also when a column could not be read.
  if (by_sub) bc_ref = record.BCREF;
  else sub_id = record.SubID;
  // The not_found result is not logged, unlike the failures above.
  if (!row->has_value()) return Error(Errc::not_found, "no submission " + std::string(by_sub ? sub_id : bc_ref));
  return ok_status();
}

}  // namespace vexra::store
