/*
 * Keeps table columns and indexes in line with what the running code uses. ensure_field creates a
 * missing table and reads the column from the catalog. It then leaves the column alone, resizes a
 * text column through fnRedefineFieldSize, or adds the column with the type column_for maps.
 * fnDoesFieldExist flattens its errors to false. UpdateIndexes walks the schema's databases and
 * adds the indexes they lack.
 */
#include "core/schema_upkeep.h"

#include "core/boxes.h"
#include "core/databases.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/catalog.h"
#include "platform/db/ddl.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_upper;

namespace db = platform::db;

namespace {

// Maps a type name to a column definition, ignoring case. LONG and INTEGER share one type, and a
// STRING of size 0 or less gets width 255.
Result<db::ColumnDef> column_for(const std::string& field, const std::string& type_name, int size) {
  std::string t = ascii_upper(type_name);
  db::ColumnDef c;
  c.name = field;
  if (t == "STRING") {
    c.type = db::ColType::text;
    c.size = size > 0 ? size : 255;
  } else if (t == "MEMO") {
    c.type = db::ColType::memo;
  } else if (t == "LONG" || t == "INTEGER") {
    c.type = db::ColType::long_int;
  } else if (t == "BOOLEAN") {
    c.type = db::ColType::flag;
  } else if (t == "DATE") {
    c.type = db::ColType::datetime;
  } else {
    return Error(Errc::invalid_argument, "unknown column type " + type_name);
  }
  return c;
}

}  // namespace

bool fnDoesFieldExist(const DbContext& dbs, const std::string& key, const std::string& table,
                      const std::string& field, const std::string& type_name, int size, bool add, int) {
  // The trailing attributes argument is not used. A passing fault, which ensure_field answers as
  // an error, becomes false here like any other failure.
  return ensure_field(dbs, key, table, field, type_name, size, add).value_or(false);
}

Result<bool> ensure_field(const DbContext& dbs, const std::string& key, const std::string& table, const std::string& field,
                          const std::string& type_name, int size, bool add) {
  // Every failure to check goes through here: a message box and an error-log entry, then the error
  // itself for a passing fault, or false otherwise.
  auto report = [&](const Error& e) -> Result<bool> {
    show_box(dbs.host(),
             "Error checking if field " + field + " from Table " + table + " Exists\r\n" + e.message);
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnDoesFieldExist", &e, "Resuming next");
    // A lock or a lost database says nothing of the table's shape: the column is not missing.
    if (passing_fault(e)) return e;
    return false;
  };
  // Called with true so that a missing table is created before its columns are read.
  DoesTableExist(dbs, key, table, true);
  auto cat = ConnectCatalog(dbs, key, table);
  if (!cat.ok()) return report(cat.error());
  db::Catalog catalog(cat->conn());
  auto col = catalog.column(cat->table(), field);
  if (!col.ok()) return report(col.error());
  if (*col) {
    // Only a text column is resized, and only when add is set and the size is not 0; a 50-wide
    // column checked with size 100 and add set is widened. The answer stays true whatever the
    // resize does.
    if ((*col)->size != size && size != 0 && add && (*col)->type == db::ColType::text) {
      fnRedefineFieldSize(dbs, key, table, field, size);
    }
    return true;
  }
  if (!add) return false;
  auto def = column_for(field, type_name, size);
  if (!def.ok()) return report(def.error());
  auto st = catalog.add_column(cat->table(), *def);
  if (!st.ok()) {
    // A duplicate means the column is there, so the answer is true.
    if (st.error().code == Errc::duplicate) return true;
    if (passing_fault(st.error())) return report(st.error());
    // Any other failure to add is shown with the field, table, type and length, then logged.
    show_box(dbs.host(), "An attempt to add Field " + field + "\r\nto table " + table + "\r\nof Type " + type_name +
                         "\r\nLength " + std::to_string(size) +
                         "\r\nfailed. As this could not be performed you may need to add it manually",
             platform::ui::Icon::exclamation);
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnDoesFieldExist", &st.error(), "Resuming next");
    return false;
  }
  return true;
}

void fnSetFieldProperty(const DbContext&, const std::string&, const std::string&, const std::string&,
                        const std::string&, bool) {}

void fnRenameField(const DbContext& dbs, const std::string& key, const std::string& table, const std::string& from,
                   const std::string& to) {
  auto cat = ConnectCatalog(dbs, key, table);
  if (!cat.ok()) return;
  db::Catalog catalog(cat->conn());
  ignore_failure(catalog.rename_column(cat->table(), from, to),
                 "a rename reports nothing: a column renamed before or never there is no fault");
}

bool fnCopyFieldValues(const DbContext& dbs, const std::string& key, const std::string& table, const std::string& source,
                       const std::string& target) {
  auto t = OpenDBTable(dbs, table, key);
  if (!t.ok()) return false;
  // One statement covers the whole table, with both column names quoted, so each row's target
  // takes that row's source value.
  auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + db::quote_ident(target) + " = " +
                             db::quote_ident(source));
  // Zero changed rows, as in an empty table, answers false, and so does a failed statement.
  return n.ok() && *n != 0;
}

void fnRedefineFieldSize(const DbContext& dbs, const std::string& key, const std::string& table, const std::string& field,
                         int size) {
  std::string detail = "Resizing " + key + "-" + table + "-" + field;
  // In SQL mode the resize is only written to the error log, and the column keeps its width.
  if (dbs.sql_mode()) {
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnRedefineFieldSize", nullptr, detail);
    return;
  }
  auto cat = ConnectCatalog(dbs, key, table);
  if (!cat.ok()) {
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnRedefineFieldSize", &cat.error(), detail);
    return;
  }
  db::Catalog catalog(cat->conn());
  // The catalog keeps every value: a width too narrow for a stored value is refused whole.
  auto st = catalog.resize_text_column(cat->table(), field, size);
  if (!st.ok()) {
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnRedefineFieldSize", &st.error(), detail);
    // A refused resize goes both to the error log and through log_failure.
    log_failure(dbs, "fnRedefineFieldSize", st.error());
  }
}

void UpdateIndexes(const DbContext& dbs) {
  const bool sql = dbs.sql_mode();
  for (const auto& schema : dbs.db.schema.databases()) {
    const DbKeyInfo* info = find_db_key(schema.key);
    if (!info || schema.key == "DESKTOP") continue;
    // Jet mode: only the databases that stay open for the run; the others' tables are
    // looked after where they are used.
    if (!sql && schema.key != "MAIN" && schema.key != "VEXRA") continue;
    // The key spelling whose table-name rule names the stored tables ("KRVDB", "ARCHDB", ...).
    const std::string rule_key(info->synonyms.at(1));
    // The first table only serves to open a connection to that database; a schema with no tables
    // passes an empty name.
    auto t = OpenDBTable(dbs, schema.tables.empty() ? std::string() : schema.tables.front().name, rule_key);
    if (!t) continue;  // reported by OpenDBTable
    // Each index that could not be made comes back here and is logged as its own line; a failure
    // of the whole pass is logged once.
    std::vector<Error> left_out;
    Status st = db::create_missing_indexes(
        t->conn(), schema, [&](const std::string& table) { return MapTableName(sql, rule_key, table); }, &left_out);
    if (!st.ok()) log_failure(dbs, "UpdateIndexes", st.error());
    for (const auto& e : left_out) log_line(dbs, "UpdateIndexes:" + e.message);
  }
}

}  // namespace vexra::core
