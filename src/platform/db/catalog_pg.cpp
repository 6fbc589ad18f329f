/*
 * Reads the PostgreSQL system catalogs for tables of the current schema and turns what it finds
 * into the engine-neutral catalog types, and replaces a column's named length check. kTableJoin
 * and kLengthCheck are SQL fragments spliced into the queries with fmt, so columns, length_checks
 * and set_length_check all match the same constraints. Tables are matched by their stored
 * spelling, which find_table supplies. set_length_check runs its statements in the caller's
 * transaction; after a failure that transaction must be rolled back before anything else runs on
 * it.
 */
#include <fmt/format.h>

#include "platform/db/catalog_engines.h"

namespace vexra::platform::db::catalog_detail::pg {

namespace {

// The tables of the connection's current schema.
constexpr const char* kTableJoin =
    "pg_class cl JOIN pg_namespace ns ON ns.oid = cl.relnamespace "
    "WHERE ns.nspname = current_schema() AND cl.relkind IN ('r', 'p') AND cl.relname = ?";

// The named length check of a column: "CHECK ((length((\"X\")::text) <= 255))".
constexpr const char* kLengthCheck =
    "c.contype = 'c' AND c.conkey = ARRAY[a.attnum] AND upper(c.conname::text) LIKE 'VX!_LEN!_%' ESCAPE '!'";

// `size` is an input as well as an output: it arrives holding the size read from a length check. A
// varchar or bpchar typmod carries the declared length plus 4, so varchar(50) gives typmod 54 and
// size 50, which makes the column text. A text column with a check of 255 keeps 255 and is text as
// well; without a check it is memo. Every non-text type has its size set to 0, and an unknown type
// is read as memo.
ColType type_of(const std::string& typ, int typmod, int& size) {
  if (typ == "citext" || typ == "text" || typ == "varchar" || typ == "bpchar") {
    if ((typ == "varchar" || typ == "bpchar") && typmod > 4) size = typmod - 4;
    return size > 0 ? ColType::text : ColType::memo;
  }
  size = 0;
  if (typ == "vx_flag" || typ == "bool") return ColType::flag;
  if (typ == "vx_byte") return ColType::byte;
  if (typ == "vx_currency" || typ == "money") return ColType::currency;
  if (typ == "int2") return ColType::integer;
  if (typ == "int4" || typ == "int8") return ColType::long_int;
  if (typ == "float4" || typ == "float8" || typ == "numeric") return ColType::double_;
  if (typ == "timestamp" || typ == "timestamptz" || typ == "date") return ColType::datetime;
  if (typ == "bytea") return ColType::binary;
  return ColType::memo;
}

// Reads the number after the last "<=". For "CHECK ((length((\"X\")::text) <= 255))", atoi skips
// the space and stops at ')', giving 255. A definition without "<=", such as an empty string,
// gives 0.
int size_in_check(const std::string& def) {
  auto p = def.rfind("<=");
  return p == std::string::npos ? 0 : std::atoi(def.c_str() + p + 2);
}

}  // namespace

// Several tables may differ only in case. The ORDER BY puts the one spelled in upper case first,
// and LIMIT 1 keeps a single answer.
Result<std::optional<std::string>> find_table(Connection& conn, std::string_view table) {
  // Names are stored in upper case; a name made by hand in another case is found too.
  auto r = conn.query_one(
      "SELECT cl.relname::text AS name FROM pg_class cl JOIN pg_namespace ns ON ns.oid = cl.relnamespace "
      "WHERE ns.nspname = current_schema() AND cl.relkind IN ('r', 'p') AND upper(cl.relname::text) = upper(?) "
      "ORDER BY (cl.relname::text = upper(?)) DESC LIMIT 1",
      {table, table});
  if (!r) return r.error();
  if (!*r) return std::optional<std::string>();
  return std::optional<std::string>((*r)->text("name"));
}

// Skipping attnum <= 0 leaves out system columns, and attisdropped leaves out dropped ones.
// Ordering by attnum gives table order. The lencheck subquery takes at most one matching check per
// column.
Result<std::vector<ColumnInfo>> columns(Connection& conn, const std::string& table) {
  auto rows = conn.query(fmt::format(
      "SELECT a.attname::text AS name, t.typname::text AS typ, a.atttypmod AS typmod, a.attnotnull AS nn, "
      "a.attidentity::text AS ident, "
      "(SELECT pg_get_constraintdef(c.oid) FROM pg_constraint c WHERE c.conrelid = a.attrelid AND {} "
      " LIMIT 1) AS lencheck "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE a.attrelid = (SELECT cl.oid FROM {}) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      kLengthCheck, kTableJoin), {table});
  if (!rows) return rows.error();
  std::vector<ColumnInfo> out;
  for (const auto& r : *rows) {
    ColumnInfo c;
    c.name = r.text("name");
    // The check's size has to be in c.size before type_of runs, because type_of reads it as its
    // starting value.
    c.size = size_in_check(r.text("lencheck"));
    c.type = type_of(r.text("typ"), static_cast<int>(r.integer("typmod")), c.size);
    c.required = r.flag("nn");
    // Only identity columns have a non-empty attidentity. The engine fills them, so they count as
    // autonumber and are not required.
    if (!r.text("ident").empty()) {
      c.type = ColType::autonumber;
      c.required = false;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// conkey = ARRAY[a.attnum] keeps only single-column checks on this column. The '!' escape makes
// the underscores in VX_LEN_ literal in the LIKE.
Result<std::vector<std::string>> length_checks(Connection& conn, const std::string& table,
                                               const std::string& column) {
  auto rows = conn.query(fmt::format(
      "SELECT c.conname::text AS name FROM pg_constraint c JOIN pg_attribute a ON a.attrelid = c.conrelid "
      "WHERE c.conrelid = (SELECT cl.oid FROM {}) AND a.attname = ? AND {}",
      kTableJoin, kLengthCheck), {table, column});
  if (!rows) return rows.error();
  std::vector<std::string> out;
  for (const auto& r : *rows) out.push_back(r.text("name"));
  return out;
}

// Every old check is dropped first, so at most one remains afterwards, and a size of 0 or less
// leaves none. The new name goes through quote_ident, so its upper-case form matches kLengthCheck
// again. Adding a CHECK validates the rows already stored, so a longer value makes the ALTER fail
// and that error is returned.
Status set_length_check(Connection& conn, const std::string& table, const std::string& column, int size) {
  auto old = length_checks(conn, table, column);
  if (!old) return old.error();
  for (const auto& name : *old) {
    auto r = conn.execute(fmt::format("ALTER TABLE {} DROP CONSTRAINT {}", quote_stored(table), quote_stored(name)));
    if (!r) return r.error();
  }
  if (size <= 0) return ok_status();
  auto r = conn.execute(fmt::format("ALTER TABLE {} ADD CONSTRAINT {} CHECK (LENGTH({}) <= {})", quote_stored(table),
                                    quote_ident("VX_LEN_" + column), quote_stored(column), size));
  if (!r) return r.error();
  return ok_status();
}

}  // namespace vexra::platform::db::catalog_detail::pg
