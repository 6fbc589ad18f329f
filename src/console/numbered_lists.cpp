/*
 * Reads, saves and removes entries of three numbered tables. Each table is described by a
 * NumberedList: its number column, its text columns in grid order, their titles and their allowed
 * values. save_entry and remove_entry each work inside an immediate transaction and read every
 * stored number first. The number they choose or reassign is therefore taken from the table as it
 * stands inside that transaction.
 */
#include "console/numbered_lists.h"

#include <algorithm>

#include "console/column_widths.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::console {

namespace db = platform::db;

const NumberedList& submap_list() {
  // choices is left empty, so check_cells accepts any text in every column of this list. titles
  // has one more entry than columns, for "No.".
  static const NumberedList list{
      "SUBMAP", "FIELDNO", {"FIELDDESC", "FIELDNAME", "DVFIELD", "APPFIELD", "SYSFIELD"},
      {"No.", "Description", "XLS Template Field", "Docvane Doc Field", "Field in Submission Detail Table",
       "Sub Field"},
      {}};
  return list;
}

const NumberedList& attachmap_list() {
  static const NumberedList list{
      "ATTACHMAP", "FIELDNO", {"FIELDDESC", "DVFIELD", "SYSFIELD"}, {"No.", "Description", "DV Field", "App.Field"}, {}};
  return list;
}

const NumberedList& rules_list() {
  // Only FIELDFROM and OPERATOR are restricted; the empty inner lists leave FIELDNAME, VALUE and
  // PROJECT open to any text.
  static const NumberedList list{"WORKFLOWRULES",
                                 "ID",
                                 {"FIELDFROM", "FIELDNAME", "OPERATOR", "VALUE", "PROJECT"},
                                 {"No.", "Field From", "Field Name", "Operator", "Value", "Project"},
                                 {{"SYS", "SUB", "ATTACH", "DOCVANE"},
                                  {},
                                  {"EQUALS", "STARTSWITH", "ENDSWITH", "CONTAINS"},
                                  {},
                                  {}}};
  return list;
}

namespace {

std::string select_numbers(const core::TableAccess& t, const NumberedList& list) {
  return "SELECT " + db::quote_ident(list.number_column) + " FROM " + t.quoted() + " ORDER BY " +
         db::quote_ident(list.number_column);
}

Status check_cells(const NumberedList& list, const std::vector<std::string>& cells) {
  // The cell count must equal the column count exactly. A row of 4 texts for the 5 rule columns is
  // refused before any value is checked.
  if (cells.size() != list.columns.size()) {
    return Error(Errc::invalid_argument, std::string(list.table) + " takes " + std::to_string(list.columns.size()) +
                                             " values, not " + std::to_string(cells.size()));
  }
  for (size_t i = 0; i < list.choices.size() && i < cells.size(); ++i) {
    const auto& allowed = list.choices[i];
    // An empty cell passes whatever the choices are. The comparison is case-sensitive, so "equals"
    // is refused for OPERATOR.
    if (allowed.empty() || cells[i].empty()) continue;
    bool found = false;
    for (const char* a : allowed) found = found || cells[i] == a;
    if (!found) {
      std::string all;
      for (const char* a : allowed) all += (all.empty() ? "" : ", ") + std::string(a);
      return Error(Errc::invalid_argument, std::string(list.columns[i]) + " takes one of " + all + ", not '" +
                                               cells[i] + "'");
    }
  }
  return ok_status();
}

}  // namespace

Result<std::vector<ListEntry>> read_list(const core::DbContext& dbs, const NumberedList& list) {
  auto t = store::open_vexra_table(dbs, list.table);
  if (!t.ok()) return t.error();
  // Every column is selected, but only the number column and the listed text columns are copied
  // into each entry.
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + db::quote_ident(list.number_column));
  if (!rows.ok()) return rows.error();
  std::vector<ListEntry> out;
  for (const db::Row& row : *rows) {
    ListEntry e;
    e.number = row.integer(list.number_column);
    for (const char* c : list.columns) e.cells.push_back(row.text(c));
    out.push_back(std::move(e));
  }
  return out;
}

// GCC 12 reports a false "maybe uninitialized" inside std::variant when the row's values are
// built from temporaries (sanitizer builds only).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Result<std::int64_t> save_entry(const core::DbContext& dbs, const NumberedList& list, std::optional<std::int64_t> number,
                                const std::vector<std::string>& cells) {
  VEXRA_TRY(check_cells(list, cells));
  auto t = store::open_vexra_table(dbs, list.table);
  if (!t.ok()) return t.error();
  std::vector<FieldText> texts;
  // The titles index is offset by one because titles[0] is "No.", which names the number column
  // rather than a text column.
  for (size_t i = 0; i < list.columns.size(); ++i) texts.push_back({list.titles[i + 1], list.columns[i], cells[i]});
  VEXRA_TRY(check_widths(*t, texts));
  db::Connection& conn = t->conn();
  auto tx = db::Transaction::begin(conn, db::TxKind::immediate);
  if (!tx.ok()) return tx.error();
  auto numbers = conn.query(select_numbers(*t, list));
  if (!numbers.ok()) return numbers.error();
  bool stored = false;
  std::int64_t next = 0;
  // next ends one above the highest stored number, or at 0 for an empty table: with 0, 1 and 4
  // stored, next is 5. A given number that is not stored, such as 2, is inserted under 2 instead.
  for (const db::Row& row : *numbers) {
    std::int64_t n = row.integer(list.number_column);
    stored = stored || (number && n == *number);
    next = std::max(next, n + 1);
  }
  const std::int64_t key = number.value_or(next);
  // The key is bound last in both statements. After the SET values it fills the WHERE clause;
  // after the column values it fills the number column, which is named last in the INSERT.
  db::Params values(cells.begin(), cells.end());
  values.push_back(key);
  std::string sql;
  if (stored) {
    std::string sets;
    for (const char* c : list.columns) sets += (sets.empty() ? "" : ", ") + db::quote_ident(c) + " = ?";
    sql = "UPDATE " + t->quoted() + " SET " + sets + " WHERE " + db::quote_ident(list.number_column) + " = ?";
  } else {
    std::string names, marks;
    for (const char* c : list.columns) {
      names += db::quote_ident(c) + ", ";
      marks += "?, ";
    }
    sql = "INSERT INTO " + t->quoted() + " (" + names + db::quote_ident(list.number_column) + ") VALUES (" + marks +
          "?)";
  }
  auto n = conn.execute(sql, values);
  if (!n.ok()) return n.error();
  VEXRA_TRY(tx->commit());
  return key;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Status remove_entry(const core::DbContext& dbs, const NumberedList& list, std::int64_t number) {
  auto t = store::open_vexra_table(dbs, list.table);
  if (!t.ok()) return t.error();
  db::Connection& conn = t->conn();
  auto tx = db::Transaction::begin(conn, db::TxKind::immediate);
  if (!tx.ok()) return tx.error();
  const std::string where = " WHERE " + db::quote_ident(list.number_column) + " = ?";
  auto deleted = conn.execute("DELETE FROM " + t->quoted() + where, {number});
  if (!deleted.ok()) return deleted.error();
  // Zero rows deleted means the number was not stored; the error is returned before the commit.
  if (*deleted == 0) {
    return Error(Errc::not_found, std::string(list.table) + " has no entry " + std::to_string(number));
  }
  auto numbers = conn.query(select_numbers(*t, list));
  if (!numbers.ok()) return numbers.error();
  // In rising order each entry moves to a number no other entry holds any more.
  std::int64_t position = 0;
  // For example, after removing 2 from 0, 1, 2, 3, 4, the rows read back as 0, 1, 3, 4: 0 and 1
  // stay, 3 becomes 2 and 4 becomes 3.
  for (const db::Row& row : *numbers) {
    std::int64_t old = row.integer(list.number_column);
    if (old != position) {
      auto moved = conn.execute("UPDATE " + t->quoted() + " SET " + db::quote_ident(list.number_column) + " = ?" +
                                    where, {position, old});
      if (!moved.ok()) return moved.error();
    }
    ++position;
  }
  return tx->commit();
}

}  // namespace vexra::console
