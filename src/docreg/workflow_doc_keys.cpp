/*
 * Defines the WORKFLOWDOCS index over the keys held in `Document` and answers key look-ups through
 * it. document_key_index gives PostgreSQL a GIN index built on the kPgKeys expression, and gives
 * SQLite a key table built by splitting the value at each ";". rows_by_document_key puts that same
 * kPgKeys text in its WHERE on PostgreSQL. On SQLite it joins through the key table and falls back
 * to like_form when that table is missing. Every path returns a superset of the rows, ordered by
 * DocId.
 */
#include "docreg/workflow_doc_keys.h"

#include "docreg/shared_tables.h"
#include "platform/db/ddl.h"
#include "platform/db/key_table.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;

namespace {

constexpr const char* kIndexName = "WORKFLOWDOCS_DOCUMENT_KEYS";

// PostgreSQL: the keys of "Document" as an array, each trimmed of blanks, ASCII letters in
// upper case. Only functions that never change their answer, so that it can be indexed.
constexpr const char* kPgKeys =
    "string_to_array(btrim(regexp_replace(translate(\"DOCUMENT\"::text, 'abcdefghijklmnopqrstuvwxyz', "
    "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'), E'[ \\t]*;[ \\t]*', ';', 'g'), E' \\t'), ';')";

// Matches `key` anywhere in the whole Document value, so it also returns rows where `key` only
// sits inside a longer key; the caller's per-row test drops those.
Result<db::Rows> like_form(core::TableAccess& t, const std::string& key, const std::string& condition,
                           const std::vector<db::Value>& params) {
  // The pattern's parameter goes first because its ? stands before any placeholder in `condition`.
  db::Params p{"%" + db::escape_like(key) + "%"};
  p.insert(p.end(), params.begin(), params.end());
  return t.conn().query("SELECT * FROM " + t.quoted() + " WHERE " + db::quote_ident("Document") + " LIKE ? " +
                            std::string(db::kLikeEscapeClause) + (condition.empty() ? "" : " AND " + condition) +
                            " ORDER BY " + db::quote_ident("DocId"),
                        p);
}

}  // namespace

db::IndexDef document_key_index() {
  db::IndexDef ix;
  ix.name = kIndexName;
  ix.columns = {"DocId", "Document"};
  // {NAME} and {TABLE} are left for the index maker to fill. The query in rows_by_document_key
  // repeats kPgKeys word for word, because PostgreSQL uses an expression index only when the
  // query's expression matches it.
  ix.pg_sql = {std::string("CREATE INDEX IF NOT EXISTS \"{NAME}\" ON {TABLE} USING gin ((") + kPgKeys + "))"};
  // SQLite: the keys split off at each ";", trimmed of blanks.
  ix.sqlite_sql = db::sqlite_key_table("DocId", "Document",
                                       {.start = "value || ';'",
                                        .key = "TRIM(SUBSTR(rest, 1, INSTR(rest, ';') - 1), ' ' || CHAR(9))",
                                        .rest = "SUBSTR(rest, INSTR(rest, ';') + 1)",
                                        .more = "rest <> ''"});
  return ix;
}

Result<db::Rows> rows_by_document_key(core::TableAccess& t, const std::string& key, const std::string& condition,
                                      const std::vector<db::Value>& params) {
  const std::string narrower = condition.empty() ? "" : " AND " + condition;
  const std::string order = " ORDER BY " + db::quote_ident("DocId");
  if (t.conn().dialect() == db::Dialect::postgres) {
    // The key is upper-cased because the indexed arrays hold upper-case keys; `@>` then asks
    // whether the value's array holds this one key whole.
    db::Params p{platform::text::ascii_upper(key)};
    p.insert(p.end(), params.begin(), params.end());
    return t.conn().query("SELECT * FROM " + t.quoted() + " WHERE " + kPgKeys + " @> ARRAY[CAST(? AS text)]" +
                              narrower + order,
                          p);
  }
  const std::string pairs = db::index_name(workflowdocs_table(), document_key_index(), t.table());
  const std::string sql =
      "SELECT * FROM " + t.quoted() + " WHERE " + db::sqlite_key_match("DocId", pairs, true) + narrower + order;
  // The SQLite match text binds the key at two places, so it is passed twice, ahead of the
  // condition's params.
  db::Params p{key, key};
  p.insert(p.end(), params.begin(), params.end());
  auto rows = db::query_with_key_table(t.conn(), workflowdocs_table(), t.table(), pairs, sql, p);
  // Where the index cannot be made, the rows are found the slow way.
  if (!rows && db::missing_key_table(rows.error(), pairs)) return like_form(t, key, condition, params);
  return rows;
}

}  // namespace vexra::docreg
