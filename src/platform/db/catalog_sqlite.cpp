/*
 * Handles the SQLite side of the catalog: it finds tables, maps declared types to ColType, and
 * changes a table's columns by rebuilding it. rebuild first reads what the old table carries
 * (indexes, key, triggers, autonumber sequence) and builds a new table named with _VXNEW. It then
 * copies the rows, drops the old table, renames the new one, and restores the indexes, triggers
 * and sequence. All of this happens in the caller's transaction, so a step that fails leaves the
 * undoing to the caller's rollback.
 */
#include <fmt/format.h>

#include "platform/db/catalog_engines.h"
#include "platform/db/ddl.h"
#include "platform/text/case.h"

namespace vexra::platform::db::catalog_detail::sqlite {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;

namespace {

// The column type a declared SQLite type stands for; `size` gets a text column's size.
ColType type_of(const std::string& declared, int& size) {
  // Upper-casing first makes every comparison below case-blind. "varchar(50)" becomes "VARCHAR"
  // with size 50 and so is text, while "TEXT" with no parenthesis has size 0 and is memo.
  std::string t = ascii_upper(declared);
  size = 0;
  auto paren = t.find('(');
  if (paren != std::string::npos) {
    size = std::atoi(t.c_str() + paren + 1);
    t.resize(paren);
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // The exact names are tested before the substring rules, so "SMALLINT" is an integer and never
  // reaches the "INT" rule for long_int.
  if (t == "FLAG SMALLINT" || t == "BIT" || t == "BOOLEAN") return ColType::flag;
  if (t == "MONEY REAL" || t == "CURRENCY") return ColType::currency;
  if (t == "TINYINT") return ColType::byte;
  if (t == "SMALLINT") return ColType::integer;
  if (t == "DATETIME" || t == "DATE" || t == "TIMESTAMP") return ColType::datetime;
  if (t.find("INT") != std::string::npos) return ColType::long_int;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
      t.find("TEXT") != std::string::npos) {
    if (size > 0) return ColType::text;
    return ColType::memo;
  }
  // A column with no declared type, or any BLOB type, is binary. Anything left over, such as
  // "REAL", is a double with size 0.
  if (t.empty() || t.find("BLOB") != std::string::npos) return ColType::binary;
  size = 0;
  return ColType::double_;
}

// `origin` holds SQLite's index origin: "c" for CREATE INDEX, "u" for a UNIQUE constraint and "pk"
// for the primary key. `columns` are in key order.
struct IndexShape {
  std::string name;
  bool unique = false;
  std::string origin;
  std::vector<std::string> columns;
};

Result<std::vector<IndexShape>> indexes(Connection& conn, const std::string& table) {
  auto list = conn.query("SELECT name, \"unique\" AS uq, origin FROM pragma_index_list(?)", {table});
  if (!list) return list.error();
  std::vector<IndexShape> out;
  for (const auto& r : *list) {
    IndexShape ix{r.text("name"), r.integer("uq") != 0, r.text("origin"), {}};
    // The primary key's own index is not collected, because rebuild declares the key again through
    // def.primary_key.
    if (ix.origin == "pk") continue;  // made again with the table
    auto cols = conn.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {ix.name});
    if (!cols) return cols.error();
    for (const auto& c : *cols) ix.columns.push_back(c.text("name"));
    out.push_back(std::move(ix));
  }
  return out;
}

}  // namespace

// COLLATE NOCASE makes the match case-blind, and the escaped LIKE leaves out SQLite's internal
// tables such as sqlite_sequence.
Result<std::optional<std::string>> find_table(Connection& conn, std::string_view table) {
  auto r = conn.query_one(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE "
      "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'",
      {table});
  if (!r) return r.error();
  if (!*r) return std::optional<std::string>();
  return std::optional<std::string>((*r)->text("name"));
}

Result<std::vector<ColumnInfo>> columns(Connection& conn, const std::string& table) {
  auto rows = conn.query("SELECT name, type, \"notnull\" AS nn, pk FROM pragma_table_info(?) ORDER BY cid", {table});
  if (!rows) return rows.error();
  // The key columns are counted first because only a key of exactly one INTEGER column is the row
  // id. With PRIMARY KEY(ID) on an INTEGER column the count is 1 and ID is autonumber. With
  // PRIMARY KEY(A, B) the count is 2 and an INTEGER A stays long_int.
  int pk_columns = 0;
  for (const auto& r : *rows) pk_columns += r.integer("pk") > 0;
  std::vector<ColumnInfo> out;
  for (const auto& r : *rows) {
    ColumnInfo c;
    c.name = r.text("name");
    c.type = type_of(r.text("type"), c.size);
    c.required = r.flag("nn");
    // An INTEGER PRIMARY KEY is the row id, which the engine numbers.
    if (pk_columns == 1 && r.integer("pk") == 1 && ascii_iequals(r.text("type"), "INTEGER")) {
      c.type = ColType::autonumber;
      c.required = false;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// `sources` is read in step with `cols`, index for index.
Status rebuild(Connection& conn, const std::string& table, const std::vector<ColumnDef>& cols,
               const std::vector<std::string>& sources) {
  auto ixs = indexes(conn, table);
  if (!ixs) return ixs.error();
  // These are the current key columns, in the order of the key.
  auto info = conn.query("SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table});
  if (!info) return info.error();

  TableDef def;
  def.name = table + "_VXNEW";
  def.columns = cols;
  bool has_autonumber = false;
  for (const auto& c : cols) has_autonumber |= c.type == ColType::autonumber;
  // Old column names to new ones.
  auto renamed = [&](const std::string& old) {
    for (size_t k = 0; k < sources.size(); ++k) {
      if (ascii_iequals(sources[k], old)) return cols[k].name;
    }
    return old;
  };
  for (const auto& r : *info) def.primary_key.push_back(renamed(r.text("name")));
  // Beside an autonumber, the declared key was kept as the table's one UNIQUE constraint.
  std::vector<IndexShape> rest;
  bool key_from_unique = false;
  for (auto& ix : *ixs) {
    for (auto& c : ix.columns) c = renamed(c);
    // Only the first UNIQUE constraint is taken. It replaces the key read above and is not made
    // again as an index.
    if (ix.origin == "u" && has_autonumber && !key_from_unique) {
      def.primary_key = ix.columns;
      key_from_unique = true;
      continue;
    }
    // Indexes made from constraints carry SQLite's reserved sqlite_ names, so they get new names
    // numbered by how many indexes are kept so far: the third kept one becomes TABLE_UNIQUE_2.
    if (ix.origin == "u") ix.name = table + "_UNIQUE_" + std::to_string(rest.size());
    rest.push_back(std::move(ix));
  }

  std::optional<std::int64_t> seq;
  // The sequence is read before the drop, because dropping a table deletes its sqlite_sequence
  // row. If the lookup fails or finds no row, seq stays empty and the numbering is not carried
  // over.
  if (has_autonumber) {
    auto s = conn.query_one("SELECT seq FROM sqlite_sequence WHERE name = ?", {table});
    if (s && *s) seq = (*s)->integer("seq");
  }

  // Triggers go with the old table: made again on the new one (they keep indexes of their own).
  auto triggers = conn.query("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE",
                             {table});
  // These are read before the drop, because DROP TABLE removes the table's triggers with it.
  if (!triggers) return triggers.error();

  auto stmts = create_table_sql(Dialect::sqlite, def);
  // Only the first statement of create_table_sql is run; the indexes are made below from the old
  // table's shapes.
  auto made = conn.execute(stmts.front());
  if (!made) return made.error();
  std::string into, from;
  for (size_t k = 0; k < cols.size(); ++k) {
    // A new column with no source is left out of the copy, so it takes its default. Old names are
    // quoted as they are stored because they must match exactly.
    if (sources[k].empty()) continue;
    into += (into.empty() ? "" : ", ") + quote_ident(cols[k].name);
    from += (from.empty() ? "" : ", ") + quote_stored(sources[k]);
  }
  // The copy must come before the drop, and the rename after it, because until then the old table
  // holds the name.
  for (const std::string& sql :
       {fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", quote_ident(def.name), into, from, quote_stored(table)),
        fmt::format("DROP TABLE {}", quote_stored(table)),
        fmt::format("ALTER TABLE {} RENAME TO {}", quote_ident(def.name), quote_stored(table))}) {
    auto r = conn.execute(sql);
    if (!r) return r.error();
  }
  // Indexes are made after the rename so they sit on the final table, and they use the new column
  // names.
  for (const auto& ix : rest) {
    std::string list;
    for (const auto& c : ix.columns) list += (list.empty() ? "" : ", ") + quote_ident(c);
    auto r = conn.execute(fmt::format("CREATE {}INDEX {} ON {} ({})", ix.unique ? "UNIQUE " : "",
                                      quote_stored(ix.name), quote_stored(table), list));
    if (!r) return r.error();
  }
  // Each trigger's stored text names the table by its old name, which exists again at this point.
  for (const auto& t : *triggers) {
    auto r = conn.execute(t.text("sql"));
    if (!r) return r.error();
  }
  if (seq) {
    // Keep numbering where it was, so deleted numbers are not handed out again.
    auto r = conn.execute("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?", {*seq, table});
    if (!r) return r.error();
    if (*r == 0) r = conn.execute("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)", {table, *seq});
    if (!r) return r.error();
  }
  return ok_status();
}

}  // namespace vexra::platform::db::catalog_detail::sqlite
