/*
 * Builds SQLite statements for a side table of (KEYVALUE, ID) pairs, holding each key that the
 * KeySplit fragments cut out of a row's value column. Triggers keep the pairs current as rows are
 * inserted, deleted or updated. The text keeps {NAME} and {TABLE} markers for the caller to
 * replace. sqlite_key_match builds the WHERE part that looks rows up through the pairs.
 * query_with_key_table runs a query once more when only the pair table was missing.
 */
#include "platform/db/key_table.h"

#include "platform/db/ddl.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::platform::db {

namespace {

// Replaces every `from` in `text` with `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the text just put in, so a `to` that contains `from` is not replaced
  // again.
  for (auto p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) text.replace(p, from.size(), to);
  return text;
}

struct Pairs {
  std::string id, value;
  // This is a reference, so a Pairs must not outlive the KeySplit it was made from.
  const KeySplit& split;

  // Inserts the pairs of the rows `rows` selects as (ID, NULL, text to split).
  std::string insert(const std::string& rows) const {
    // The recursive query starts from (id, NULL, whole text) and cuts one key per step while
    // split.more holds. The seed's NULL key fails `k <> ''`, as do empty pieces. OR IGNORE
    // together with the unique (KEYVALUE, ID) index drops pairs that are already stored.
    return "INSERT OR IGNORE INTO \"{NAME}\" (\"KEYVALUE\", \"ID\") WITH RECURSIVE p(id, k, rest) AS (" + rows +
           " UNION ALL SELECT id, " + split.key + ", " + split.rest + " FROM p WHERE " + split.more +
           ") SELECT k, id FROM p WHERE k <> ''";
  }
  std::string rows_where(const std::string& where) const {
    // Every "value" in split.start is replaced by the quoted value column.
    return "SELECT " + id + ", NULL, " + with(split.start, "value", value) + " FROM {TABLE} WHERE " + where;
  }
  // The pairs of every row of the IDs `ids` (the trigger's old or new ID) made anew.
  std::string rebuild(const std::vector<std::string>& ids) const {
    std::string pair_of, row_of;
    for (const auto& i : ids) {
      pair_of += (pair_of.empty() ? "" : " OR ") + std::string("\"ID\" IS ") + i;
      row_of += (row_of.empty() ? "" : " OR ") + id + " IS " + i;
    }
    return "DELETE FROM \"{NAME}\" WHERE " + pair_of + "; " + insert(rows_where(row_of)) + ";";
  }
};

}  // namespace

std::vector<std::string> sqlite_key_table(const std::string& id_column, const std::string& value_column,
                                          const KeySplit& split) {
  const Pairs pairs{quote_ident(id_column), quote_ident(value_column), split};
  const std::string& id = pairs.id;
  // The table and indexes come first, then the triggers, and last a fill of the rows already
  // present. IF NOT EXISTS and OR IGNORE make running the list again harmless. The update trigger
  // fires only when the ID or value column changes.
  return {
      "CREATE TABLE IF NOT EXISTS \"{NAME}\" (\"KEYVALUE\" TEXT COLLATE NOCASE NOT NULL, \"ID\" TEXT COLLATE NOCASE)",
      "CREATE UNIQUE INDEX IF NOT EXISTS \"{NAME}_KEY\" ON \"{NAME}\" (\"KEYVALUE\", \"ID\")",
      "CREATE INDEX IF NOT EXISTS \"{NAME}_ID\" ON \"{NAME}\" (\"ID\")",
      "CREATE TRIGGER IF NOT EXISTS \"{NAME}_INSERT\" AFTER INSERT ON {TABLE} BEGIN " +
          pairs.insert("SELECT new." + id + ", NULL, " + with(split.start, "value", "new." + pairs.value)) + "; END",
      "CREATE TRIGGER IF NOT EXISTS \"{NAME}_DELETE\" AFTER DELETE ON {TABLE} BEGIN " + pairs.rebuild({"old." + id}) + " END",
      "CREATE TRIGGER IF NOT EXISTS \"{NAME}_UPDATE\" AFTER UPDATE OF " + id + ", " + pairs.value + " ON {TABLE} BEGIN " +
          pairs.rebuild({"old." + id, "new." + id}) + " END",
      pairs.insert(pairs.rows_where("1 = 1")),
  };
}

std::string sqlite_key_match(const std::string& id_column, const std::string& pair_table, bool id_may_be_null) {
  const std::string id = quote_ident(id_column), pairs = quote_ident(pair_table);
  const std::string by_id = id + " IN (SELECT \"ID\" FROM " + pairs + " WHERE \"KEYVALUE\" = ?)";
  // Only a column that may be Null can take the second branch: on a NOT NULL one SQLite
  // answers "IS NULL" by a scan.
  if (!id_may_be_null) return by_id;
  // This form has two `?` markers, so the caller binds the key twice.
  return "(" + by_id + " OR (" + id + " IS NULL AND EXISTS (SELECT 1 FROM " + pairs +
         " WHERE \"KEYVALUE\" = ? AND \"ID\" IS NULL)))";
}

bool missing_key_table(const Error& e, const std::string& pair_table) {
  // Only a missing_table error that names the pair table counts here; a missing main table is
  // passed through.
  return e.code == Errc::missing_table && platform::text::ascii_iequals(error_object(e), pair_table);
}

Result<Rows> query_with_key_table(Connection& conn, const TableDef& def, const std::string& stored,
                                  const std::string& pair_table, const std::string& sql, const Params& params) {
  auto rows = conn.query(sql, params);
  // The query is tried a second time only when create_missing_indexes for this one table succeeds
  // and leaves nothing out. Otherwise the first error is returned.
  if (rows || !missing_key_table(rows.error(), pair_table)) return rows;
  std::vector<Error> left_out;
  Status made = create_missing_indexes(conn, DatabaseSchema{"", {def}}, [&](const std::string&) { return stored; },
                                       &left_out);
  if (!made.ok() || !left_out.empty()) return rows;
  return conn.query(sql, params);
}

}  // namespace vexra::platform::db
