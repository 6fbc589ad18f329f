/*
 * Takes one document's key out of the WORKFLOWDOCS instances that name it. RemoveDocFromWorkflows
 * finds candidate rows through SelectRowsNamingDocument and hands each one to remove_from_row.
 * That function deletes an instance naming only this key, together with its entries, via
 * DeleteWorkflowDoc. Otherwise it rewrites the row's Document with RemoveKeyFromDocumentList. Each
 * row gets its own transaction, so a row that fails does not undo the others.
 */
#include "docreg/workflow_remove.h"

#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/workflow_tables.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;

namespace db = platform::db;
using core::CleanStr;

std::string RemoveKeyFromDocumentList(const std::string& document, const std::string& key) {
  std::string upper_doc = ascii_upper(document);
  std::string upper_key = ascii_upper(key);
  // Matching runs on upper-cased copies but cutting runs on the original, which keeps the rest of
  // the value's case; the positions agree because ASCII upper-casing keeps the length.
  for (std::size_t pos = upper_doc.find(upper_key); pos != std::string::npos;
       pos = upper_doc.find(upper_key, pos + 1)) {
    std::size_t end = pos + key.size();
    // A hit counts only when ';' or an end of the value bounds it on both sides, so a key found
    // inside a longer key is passed over and the search goes on.
    bool starts = pos == 0 || document[pos - 1] == ';';
    bool ends = end == document.size() || document[end] == ';';
    if (!starts || !ends) continue;
    if (pos == 0) return end == document.size() ? "" : document.substr(end + 1);
    // For "A;B;C" and key "B": pos 2, end 3, giving "A" + ";C" = "A;C". For key "A" the branch
    // above drops the ';' after it instead, giving "B;C".
    return document.substr(0, pos - 1) + document.substr(end);
  }
  return document;
}

Status DeleteWorkflowDoc(const core::DbContext& dbs, const std::string& key, const std::string& doc_id) {
  // Entries are deleted before the instance row; a failure on the first table returns before the
  // second is touched.
  for (const char* table : {"WORKFLOWENTRIES", "WORKFLOWDOCS"}) {
    auto t = core::OpenDBTable(dbs, table, key);
    if (!t) return t.error();
    auto r = t->conn().execute(
        "DELETE FROM " + t->quoted() + " WHERE " + db::quote_ident("DocId") + " = ?", {doc_id});
    if (!r) return r.error();
  }
  return ok_status();
}

namespace {

// One instance row: deleted with its entries, or shortened, in one transaction.
Status remove_from_row(const core::DbContext& dbs, core::TableAccess& t, const db::Row& row,
                       const std::string& key) {
  auto tx = db::Transaction::begin(t.conn());
  if (!tx) return tx.error();
  std::string document = CleanStr(row.text("Document"));
  std::string doc_id = CleanStr(row.text("DocId"));
  // A Document equal to the key, ignoring ASCII case, names only this document, so the whole
  // instance and its entries go.
  if (ascii_iequals(document, key)) {
    VEXRA_TRY(DeleteWorkflowDoc(dbs, "MAIN", doc_id));
  } else {
    // The WHERE also compares the Document value read earlier, so a row changed since the read is
    // left as it is.
    auto r = t.conn().execute("UPDATE " + t.quoted() + " SET " + db::quote_ident("Document") +
                                  " = ? WHERE " + db::quote_ident("DocId") + " = ? AND " +
                                  db::quote_ident("Document") + " = ?",
                              {RemoveKeyFromDocumentList(document, key), row.text("DocId"),
                               row.text("Document")});
    if (!r) return r.error();
  }
  return tx->commit();
}

}  // namespace

Status RemoveDocFromWorkflows(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  const std::string key = CleanStr(number) + "," + CleanStr(sheet) + ",MAIN";
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", "KRVDB");
  if (!t) return t.error();
  auto rows = SelectRowsNamingDocument(*t, key);
  if (!rows) return rows.error();
  for (const auto& row : *rows) {
    Status st = remove_from_row(dbs, *t, row, key);
    // Failures are logged per row and the loop goes on, so the result is ok even when some rows
    // were not changed.
    if (!st.ok()) core::log_failure(dbs, "RemoveDocFromWorkflows", st.error());
  }
  return ok_status();
}

}  // namespace vexra::docreg
