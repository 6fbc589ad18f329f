/*
 * Keeps the folder links of FOLDERTBL. CreateFolder and Addtofold both go through insert_unless,
 * which looks for a matching row and inserts only when none is found, inside one transaction on
 * the table of the given key. fnHasDwgGotChildren reads the same table. The two delete routines
 * always work on KRVDB, whatever key the rows were written under. Each row list passed in must
 * follow the column order in kColumns.
 */
#include "docreg/folders.h"

#include "core/boxes.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "platform/db/sql.h"

namespace vexra::docreg {

namespace db = platform::db;

namespace {

// Builds a `"column" = ?` condition, so values always travel as parameters and quotes in numbers
// need no escaping.
std::string eq(const char* column) { return db::quote_ident(column) + " = ?"; }

// Order of the seven insert columns; CreateFolder and Addtofold give their values in exactly this
// order.
const std::string kColumns = db::quote_ident("FDWGNO") + ", " + db::quote_ident("FSHEETNO") + ", " +
                             db::quote_ident("Fproject") + ", " + db::quote_ident("FDBSOURCE") +
                             ", " + db::quote_ident("CDWGNO") + ", " + db::quote_ident("CSHEETNO") +
                             ", " + db::quote_ident("CDBSOURCE");

// Inserts one row unless `exists_condition` finds one, in one transaction.
Status insert_unless(const core::DbContext& dbs, const std::string& key, const std::string& condition,
                     const db::Params& condition_params, const db::Params& row) {
  auto t = core::OpenDBTable(dbs, "FOLDERTBL", key);
  if (!t) return t.error();
  // The write transaction starts before the lookup, so the lookup and the insert commit together.
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + condition,
                                   condition_params);
  if (!found) return found.error();
  // A matching row ends with success and nothing written.
  if (*found) return ok_status();
  auto r = t->conn().execute(
      "INSERT INTO " + t->quoted() + " (" + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?)", row);
  if (!r) return r.error();
  return tx->commit();
}

Status delete_where(const core::DbContext& dbs, const char* number_col, const char* sheet_col,
                    const std::string& number, const std::string& sheet) {
  // Fixed to KRVDB, unlike the inserts, which follow the caller's key.
  auto t = core::OpenDBTable(dbs, "FOLDERTBL", "KRVDB");
  if (!t) return t.error();
  auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + eq(number_col) + " AND " +
                                 eq(sheet_col),
                             {number, sheet});
  if (!r) return r.error();
  return ok_status();
}

}  // namespace

Status CreateFolder(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                    const std::string& project, const std::string& key) {
  // The condition checks only the folder columns, so an earlier link row naming this folder also
  // stops the own row from being written. The row repeats number and sheet as the child and stores
  // `key` in both database columns.
  return insert_unless(dbs, key, eq("FDWGNO") + " AND " + eq("FSHEETNO"), {number, sheet},
                       {number, sheet, project, key, number, sheet, key});
}

Status Addtofold(const core::DbContext& dbs, const std::string& folder_number,
                 const std::string& folder_sheet, const std::string& folder_key,
                 const std::string& child_number, const std::string& child_sheet,
                 const std::string& child_key) {
  // Only a blank key becomes "MAIN"; a non-blank key is stored as given, not cleaned.
  std::string fkey = core::CleanStr(folder_key).empty() ? "MAIN" : folder_key;
  std::string ckey = core::CleanStr(child_key).empty() ? "MAIN" : child_key;
  // Keys are not in the condition, so the same folder and child under other keys count as one
  // link. An empty Fproject marks the row as a link, not a folder's own row.
  Status st = insert_unless(
      dbs, fkey,
      eq("FDWGNO") + " AND " + eq("FSHEETNO") + " AND " + eq("CDWGNO") + " AND " + eq("CSHEETNO"),
      {folder_number, folder_sheet, child_number, child_sheet},
      {folder_number, folder_sheet, "", fkey, child_number, child_sheet, ckey});
  // The box shows only on failure; the status goes back either way.
  if (!st.ok()) core::show_box(dbs.host(), "Addtofold:" + st.error().message);
  return st;
}

Result<bool> fnHasDwgGotChildren(const core::DbContext& dbs, const std::string& number,
                                 const std::string& sheet, const std::string& key) {
  auto t = core::OpenDBTable(dbs, "FOLDERTBL", key);
  if (!t) return t.error();
  // Looks only at the folder columns, so a folder whose own row is its only row still answers
  // true.
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + eq("FDWGNO") +
                                       " AND " + eq("FSHEETNO"),
                                   {number, sheet});
  if (!found) {
    core::show_box(dbs.host(), "fnHasDwgGotChildren:" + found.error().message);
    return found.error();
  }
  // True when the query returned a row.
  return found->has_value();
}

Status DeleteFolderLinks(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  // Deletes rows where the document is the folder, its own row included.
  return delete_where(dbs, "FDWGNO", "FSHEETNO", number, sheet);
}

Status DeleteChildLinks(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  // Deletes rows where the document is the child.
  return delete_where(dbs, "CDWGNO", "CSHEETNO", number, sheet);
}

}  // namespace vexra::docreg
