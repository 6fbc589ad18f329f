/*
 * Moves a document's folder rows and tree-group memberships from the system database into the
 * archive database. Each move opens a key transaction across both databases, reads the matching
 * rows, and copies them through the folder or tree-group helpers. It then deletes the originals
 * and commits only after every copy and the delete have succeeded. Values are bound as parameters
 * and identifiers quoted, so drawing and sheet numbers never enter the SQL text.
 */
#include "docreg/archive_links.h"

#include "core/boxes.h"
#include "core/table_access.h"
#include "docreg/folders.h"
#include "docreg/key_transaction.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
using platform::ui::Icon;

namespace {

std::string q(const char* name) { return db::quote_ident(name); }

// Column values are trimmed of blanks before they become keys in the archive.
std::string trimmed(const db::Row& row, const char* column) {
  return std::string(platform::text::trim_blanks(row.text(column)));
}

Status move_folder_rows(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  // The transaction covers the folder table on both sides, so the copies and the delete commit
  // together.
  auto kt = KeyTransaction::begin(dbs, {{"ARCH", "FOLDERTBL"}, {"KRVDB", "FOLDERTBL"}});
  if (!kt) return kt.error();
  auto t = core::OpenDBTable(dbs, "FOLDERTBL", "KRVDB");
  if (!t) return t.error();
  const std::string where = " WHERE " + q("FDWGNO") + " = ? AND " + q("FSHEETNO") + " = ?";
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + where, {number, sheet});
  if (!rows) return rows.error();
  // The folder's own row first: the archive writes it only while no row names the folder.
  for (const auto& row : *rows) {
    const std::string project = trimmed(row, "Fproject");
    if (!project.empty()) {
      // Any failure returns before commit, which leaves the transaction uncommitted and the rows
      // not deleted.
      VEXRA_TRY(CreateFolder(dbs, trimmed(row, "FDWGNO"), trimmed(row, "FSHEETNO"), project, "ARCH"));
    }
  }
  for (const auto& row : *rows) {
    if (trimmed(row, "Fproject").empty()) {
      // Rows with no project are links; each is re-added under the archive key with its child
      // drawing, sheet and source.
      VEXRA_TRY(Addtofold(dbs, trimmed(row, "FDWGNO"), trimmed(row, "FSHEETNO"), "ARCH", trimmed(row, "CDWGNO"),
                          trimmed(row, "CSHEETNO"), trimmed(row, "CDBSOURCE")));
    }
  }
  // The delete uses the same where clause and bindings as the select, so it removes exactly the
  // rows that were copied.
  auto gone = t->conn().execute("DELETE FROM " + t->quoted() + where, {number, sheet});
  if (!gone) return gone.error();
  return kt->commit();
}

}  // namespace

Status ArchiveFolder(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  auto st = move_folder_rows(dbs, number, sheet);
  // Only this entry point shows its failure; the error is still returned to the caller.
  if (!st) core::show_box(dbs.host(), "ArchiveFolder:" + st.error().message, Icon::exclamation);
  return st;
}

Status ArchiveTreeGroups(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  auto kt = KeyTransaction::begin(dbs, {{"ARCHDB", "TREEGROUP"}, {"KRVDB", "TREEGROUP"}});
  if (!kt) return kt.error();
  auto t = core::OpenDBTable(dbs, "TREEGROUP", "KRVDB");
  if (!t) return t.error();
  const std::string where = " WHERE " + q("DWGNO") + " = ? AND " + q("SHEETNO") + " = ?";
  auto rows = t->conn().query("SELECT " + q("CONTAINER") + " FROM " + t->quoted() + where, {number, sheet});
  if (!rows) return rows.error();
  // Each container is added separately. A membership already in the archive shows a box but still
  // counts as success, so its source row is deleted too.
  for (const auto& row : *rows) VEXRA_TRY(AddTreeGroupArchive(dbs, number, sheet, row.text("CONTAINER")));
  auto gone = t->conn().execute("DELETE FROM " + t->quoted() + where, {number, sheet});
  if (!gone) return gone.error();
  return kt->commit();
}

Status AddTreeGroupArchive(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                           const std::string& container) {
  auto t = core::OpenDBTable(dbs, "TREEGROUP", "ARCHDB");
  if (!t) return t.error();
  const db::Params values{number, sheet, container};
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + q("DWGNO") + " = ? AND " +
                                       q("SHEETNO") + " = ? AND " + q("CONTAINER") + " = ?",
                                   values);
  if (!found) return found.error();
  // query_one yields an empty row when nothing matches, so a present row means the membership
  // already exists in the archive.
  if (*found) {
    core::show_box(dbs.host(), "Drawing" + number + " sht. " + sheet + " already in node", Icon::exclamation);
    return ok_status();
  }
  auto r = t->conn().execute("INSERT INTO " + t->quoted() + " (" + q("DWGNO") + ", " + q("SHEETNO") + ", " +
                                 q("CONTAINER") + ") VALUES (?, ?, ?)",
                             values);
  if (!r) return r.error();
  return ok_status();
}

}  // namespace vexra::docreg
