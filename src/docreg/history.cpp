/*
 * Writes revision history (HISTORY) and development history (DEVHISTORY) rows under any database
 * key, and moves a document's rows from KRVDB to ARCH. Each writer does its lookup and its write
 * inside one transaction on the keyed table. A move begins a KeyTransaction over the table in both
 * databases. It then copies each live row through the public writer, which shows its own box on
 * failure, and deletes the live rows only once every copy has succeeded. Failures are shown in a
 * message box and also returned.
 */
#include "docreg/history.h"

#include "core/boxes.h"
#include "core/table_access.h"
#include "docreg/key_transaction.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
using platform::ui::Icon;

namespace {

// Title of every box raised by the writers and by DevHistArch.
constexpr const char* kErrorTitle = "Docvane Error";

std::string q(const char* name) { return db::quote_ident(name); }

// Trims the column text of a row being moved, so the archive gets no padded values.
std::string trimmed(const db::Row& row, const char* column) {
  return std::string(platform::text::trim_blanks(row.text(column)));
}

std::string trimmed(const std::string& text) { return std::string(platform::text::trim_blanks(text)); }

Status write_history_row(const core::DbContext& dbs, const std::string& key, const HistoryItem& item) {
  auto t = core::OpenDBTable(dbs, "HISTORY", key);
  if (!t) return t.error();
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  // A HISTORY row is identified by number, sheet and revision-to; revision-from is not part of it.
  const std::string where = " WHERE " + q("Dwgno") + " = ? AND " + q("Sheetno") + " = ? AND " + q("Revto") + " = ?";
  const db::Params key_values{item.number, item.sheet, item.rev_to};
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + where, key_values);
  if (!found) return found.error();
  // Starts as success so that whichever branch runs, its result replaces this value.
  Result<std::int64_t> r = std::int64_t{0};
  if (*found) {
    // Updates date, by, reason and workflow id but leaves Revfrom alone. For example, writing A→B
    // and then X→B keeps Revfrom A, and an empty workflow id overwrites the old one.
    r = t->conn().execute("UPDATE " + t->quoted() + " SET " + q("revDate") + " = ?, " + q("Revby") + " = ?, " +
                              q("reason") + " = ?, " + q("WfId") + " = ?" + where,
                          {item.date, item.by, item.reason, item.workflow_id, item.number, item.sheet, item.rev_to});
  } else {
    // Values are written as given, untrimmed, unlike DEVHISTORY.
    r = t->conn().execute("INSERT INTO " + t->quoted() + " (" + q("Dwgno") + ", " + q("Sheetno") + ", " +
                              q("Revfrom") + ", " + q("Revto") + ", " + q("revDate") + ", " + q("Revby") + ", " +
                              q("reason") + ", " + q("WfId") + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                          {item.number, item.sheet, item.rev_from, item.rev_to, item.date, item.by, item.reason,
                           item.workflow_id});
  }
  if (!r) return r.error();
  return tx->commit();
}

Status write_dev_history_row(const core::DbContext& dbs, const std::string& key, const DevHistoryItem& item) {
  auto t = core::OpenDBTable(dbs, "DEVHISTORY", key);
  if (!t) return t.error();
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  // Looked for as stored (trimmed), so a padded key cannot add a second row of it.
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + q("Dwgno") + " = ? AND " +
                                       q("Sheetno") + " = ? AND " + q("Revfrom") + " = ?",
                                   {trimmed(item.number), trimmed(item.sheet), trimmed(item.rev_from)});
  if (!found) return found.error();
  // An existing row is never changed. For example, " 1" and "1" as revision-from both match the
  // same stored row.
  if (*found) return tx->commit();
  // Every value is trimmed before storing.
  auto r = t->conn().execute("INSERT INTO " + t->quoted() + " (" + q("Dwgno") + ", " + q("Sheetno") + ", " +
                                 q("Revfrom") + ", " + q("revDate") + ", " + q("revtime") + ", " + q("Revby") + ", " +
                                 q("reason") + ") VALUES (?, ?, ?, ?, ?, ?, ?)",
                             {trimmed(item.number), trimmed(item.sheet), trimmed(item.rev_from), trimmed(item.date),
                              trimmed(item.time), trimmed(item.by), trimmed(item.reason)});
  if (!r) return r.error();
  return tx->commit();
}

// Copies the document's live rows of `table` with `copy`, then deletes them, all in one
// transaction over both databases.
template <class Copy>
Status move_rows(const core::DbContext& dbs, const char* table, const std::string& number, const std::string& sheet,
                 Copy copy) {
  // Begun before reading, so the ARCH writes and the KRVDB delete commit or fail together.
  auto kt = KeyTransaction::begin(dbs, {{"ARCH", table}, {"KRVDB", table}});
  if (!kt) return kt.error();
  auto t = core::OpenDBTable(dbs, table, "KRVDB");
  if (!t) return t.error();
  const std::string where = " WHERE " + q("Dwgno") + " = ? AND " + q("Sheetno") + " = ?";
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + where, {number, sheet});
  if (!rows) return rows.error();
  // The first failing copy returns its status at once; the delete below then never runs.
  for (const auto& row : *rows) VEXRA_TRY(copy(row));
  // Deletes only after every row has been copied.
  auto gone = t->conn().execute("DELETE FROM " + t->quoted() + where, {number, sheet});
  if (!gone) return gone.error();
  return kt->commit();
}

}  // namespace

Status AddHistoryItem(const core::DbContext& dbs, const std::string& key, const HistoryItem& item) {
  auto st = write_history_row(dbs, key, item);
  // The box starts with "AddHistoryItem" and a new line.
  if (!st) core::show_box(dbs.host(), "AddHistoryItem\n" + st.error().message, Icon::exclamation, kErrorTitle);
  return st;
}

Status AddDevHistoryItem(const core::DbContext& dbs, const std::string& key, const DevHistoryItem& item) {
  auto st = write_dev_history_row(dbs, key, item);
  if (!st) {
    core::show_box(dbs.host(), "An error occured updating the development history\n" + st.error().message,
                   Icon::exclamation, kErrorTitle);
  }
  return st;
}

Status HistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  auto st = move_rows(dbs, "HISTORY", number, sheet, [&](const db::Row& row) {
    // Number and sheet come from the arguments; every other column is trimmed from the live row.
    return AddHistoryItem(dbs, "ARCH",
                          {number, sheet, trimmed(row, "Revfrom"), trimmed(row, "Revto"), trimmed(row, "revDate"),
                           trimmed(row, "Revby"), trimmed(row, "reason"), trimmed(row, "WfId")});
  });
  // Uses the critical icon and no title. When the archive write fails, this box follows the
  // writer's own box.
  if (!st) core::show_box(dbs.host(), "HistArch:" + st.error().message, Icon::critical);
  return st;
}

Status DevHistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  auto st = move_rows(dbs, "DEVHISTORY", number, sheet, [&](const db::Row& row) {
    // Same move for DEVHISTORY; the revision-to and workflow id columns do not exist here.
    return AddDevHistoryItem(dbs, "ARCH",
                             {number, sheet, trimmed(row, "Revfrom"), trimmed(row, "revDate"),
                              trimmed(row, "revtime"), trimmed(row, "Revby"), trimmed(row, "reason")});
  });
  if (!st) {
    // The exclamation icon and the shared title, unlike the HistArch box.
    core::show_box(dbs.host(), "An error occured Archiving the development history\n" + st.error().message,
                   Icon::exclamation, kErrorTitle);
  }
  return st;
}

}  // namespace vexra::docreg
