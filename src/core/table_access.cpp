/*
 * Maps a database key to a connection and a table name for every table access. `access` picks the
 * connection: the desktop database for catalog work on desktop keys, the one SQL connection in SQL
 * mode (with the name rewritten by `MapTableName`), and otherwise the key's Jet connection. It
 * opens that connection when it is closed and records in the returned `TableAccess` whether it
 * did, so the destructor closes only what this access opened. `OpenDBTable` adds logging and a box
 * on failure. `DoesTableExist` checks the catalog through `ConnectCatalog` and can create a
 * missing table from its schema definition.
 */
#include "core/table_access.h"

#include "core/boxes.h"
#include "core/databases.h"
#include "core/server.h"
#include "platform/db/catalog.h"
#include "platform/db/schema.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_upper;

namespace db = platform::db;

namespace {

// Compares exactly, so the caller must upper-case the text first.
bool one_of(const std::string& upper, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (upper == n) return true;
  }
  return false;
}

// Jet-mode connection of a key for table access; nullptr for a key of no database.
std::unique_ptr<db::Connection>* jet_connection(const DbContext& dbs, const std::string& key) {
  std::string k = ascii_upper(key);
  const char* canonical = nullptr;
  // The empty key counts as MAIN, so a caller that gives no key reaches the main database.
  if (one_of(k, {"KRVDB", "MAIN", "MAINDB", ""})) canonical = "MAIN";
  else if (one_of(k, {"ARCH", "ARCHDB"})) canonical = "ARCH";
  else if (one_of(k, {"SCAN", "SCANDB"})) canonical = "SCAN";
  else if (one_of(k, {"PARTS", "PARTSDB"})) canonical = "PARTS";
  else if (one_of(k, {"LOG", "LOGDB"})) canonical = "LOG";
  else if (one_of(k, {"QORIS", "QORISDB"})) canonical = "QORIS";
  else if (one_of(k, {"VEXRA", "VEXRADB"})) canonical = "VEXRA";
  if (!canonical) return nullptr;
  // A slot that holds no connection is reported by `access` as "was not prepared".
  return &dbs.db.keys[canonical];
}

Result<TableAccess> access(const DbContext& dbs, const std::string& table, const std::string& key, bool catalog) {
  std::string k = ascii_upper(key);
  bool desktop = one_of(k, {"DESKTOP", "DESKTOPDB", "DESKTOP2000"});
  // Desktop keys are diverted only for catalog work. For table access in Jet mode they fall
  // through to `jet_connection`, which knows no desktop key, and give not_found.
  if (desktop && catalog) {
    db::Connection* d = dbs.db.desktop.get();
    if (!d) return Error(Errc::not_found, "no desktop database");
    int prev = d->is_open() ? 1 : 0;
    if (!prev) VEXRA_TRY(d->open());
    // The desktop database stays open: report it as found open.
    return TableAccess(dbs, *d, key, table, 1);
  }
  // In SQL mode every key shares one connection and the key only changes the table name. For
  // example, key ARCH with table NewMain gives "NEWMAIN-ARCH".
  if (dbs.sql_mode()) {
    auto& conn = dbs.db.sql;
    if (!conn) return Error(Errc::connection_lost, "no SQL connection");
    int prev = conn->is_open() ? 1 : 0;
    if (!prev) VEXRA_TRY(conn->open());
    return TableAccess(dbs, *conn, key, MapTableName(true, key, table), prev);
  }
  auto* slot = jet_connection(dbs, key);
  if (!slot) return Error(Errc::not_found, "no database for key " + key);
  if (!*slot) return Error(Errc::not_found, "the database of key " + key + " was not prepared");
  // An outer access that opened the connection gets 0 and closes it at its end. Nested accesses
  // see it open, get 1, and leave it alone.
  int prev = (*slot)->is_open() ? 1 : 0;
  if (!prev) VEXRA_TRY((*slot)->open());
  return TableAccess(dbs, **slot, key, table, prev);
}

}  // namespace

// Skipping the moved-from object keeps the temporary that is moved into a Result from closing the
// connection that was just opened.
TableAccess::~TableAccess() {
  if (!moved_from_ && previous_state_ == 0) CloseDBTable(dbs_, key_);
}

std::string TableAccess::quoted() const { return db::quote_ident(table_); }

Result<TableAccess> OpenDBTable(const DbContext& dbs, const std::string& table, const std::string& key) {
  auto r = access(dbs, table, key, false);
  if (r.ok()) return r;
  // Only a Jet-mode key that maps to no database stays silent. A known key whose connection was
  // not prepared is logged and shown like an open failure.
  if (r.error().code == Errc::not_found && !dbs.sql_mode() && !jet_connection(dbs, key)) {
    return r.error();  // a key of no database: silent, as it always was
  }
  subAppendErrorLog(dbs.local, dbs.env.now(), "OpenDBTable", &r.error(), "");
  show_box(dbs.host(), "OpenDBTable:Unable top open database " + key + ":" + table + " " + r.error().message,
           platform::ui::Icon::critical, "DVPlan");
  return r.error();
}

void CloseDBTable(const DbContext& dbs, const std::string& key) {
  // In SQL mode the shared connection stays open. MAIN and KRVDB are not in this list either, so
  // the main Jet connection is never closed here.
  if (dbs.sql_mode()) return;
  std::string k = ascii_upper(key);
  const char* canonical = nullptr;
  if (one_of(k, {"ARCHDB", "ARCH"})) canonical = "ARCH";
  else if (one_of(k, {"SCAN", "SCANDB"})) canonical = "SCAN";
  else if (one_of(k, {"LOG", "LOGDB"})) canonical = "LOG";
  else if (one_of(k, {"VEXRA", "VEXRADB"})) canonical = "VEXRA";
  else if (one_of(k, {"QORIS", "QORISDB"})) canonical = "QORIS";
  else if (one_of(k, {"PARTS", "PARTSDB"})) canonical = "PARTS";
  if (!canonical) return;
  auto it = dbs.db.keys.find(canonical);
  if (it != dbs.db.keys.end() && it->second) it->second->close();
}

// In SQL mode, QORIS with History gives "HISTORY-QORI". MAIN with Partslistbl gives "PARTS". SCAN
// with a parts table keeps the caller's spelling.
std::string MapTableName(bool sql, const std::string& key, const std::string& table, bool force) {
  if (!sql && !force) return table;
  std::string u = ascii_upper(table);
  std::string k = ascii_upper(key);
  bool docset = one_of(u, {"NEWMAIN", "HISTORY", "DEVHISTORY", "DISTRIBUTION", "FOLDERTBL", "REFERENCE",
                           "WORKFLOWDOCS", "WORKFLOWENTRIES", "TREEGROUP", "ALIAS", "CHECKTBL"});
  bool parts = one_of(u, {"PARTS", "PARTSLISTBL"});
  if (one_of(k, {"MAIN", "KRVDB"})) return parts ? "PARTS" : u;
  if (one_of(k, {"ARCH", "ARCHDB"})) return u + "-ARCH";
  if (one_of(k, {"SCAN", "SCANDB"})) return parts ? table : u + "-SCAN";
  // QORI, LOGDB, PARTS and PARTSDB are matched alone, so a key LOG falls through and keeps the
  // table name unchanged.
  if (k == "QORI") return docset ? u + "-QORI" : table;
  if (one_of(k, {"QORIS", "QORISDB"})) return parts ? table : u + "-QORI";
  if (k == "LOGDB") return (docset || parts) ? table : u + "-LOG";
  if (k == "PARTS") return parts ? u : table;
  if (k == "PARTSDB") return docset ? table : u + "-PARTS";
  if (one_of(k, {"VEXRA", "VEXRADB"})) return (docset || parts) ? table : u + "-VEXRA";
  return table;
}

Result<TableAccess> ConnectCatalog(const DbContext& dbs, const std::string& key, const std::string& table) {
  return access(dbs, table, key, true);
}

namespace {

// A server table missing from the SQL database means the database was never made for this
// server: asked whether to go on (No, the default, ends the program).
bool server_tables_wanted(const DbContext& dbs, const std::string& table) {
  // Once an end is already requested, no box is shown and the answer is No.
  if (dbs.run.end_requested) return false;
  auto answer = show_box(dbs.host(),
                         "The SQL database you have connected to, is not populated for Vexra Server\r\n"
                         "Continue ? (Many errors)",
                         platform::ui::Icon::exclamation, Server::kProductName, platform::ui::Buttons::yes_no, 2);
  // The missing table goes to ErrorLog.txt whatever the answer.
  const Error missing(Errc::missing_table, "the server table " + table + " is missing");
  subAppendErrorLog(dbs.local, dbs.env.now(), "dvDBFunctions.DoesTableExist", &missing, "Checking for table " + table + " in VEXRA");
  if (answer == platform::ui::Answer::yes) return true;
  dbs.run.end_requested = true;
  log_error_line(dbs, "DoesTableExist:" + missing.message + " from the SQL database; the program ends", true);
  return false;
}

}  // namespace

// Answers true only when the table already existed. A table it has just created still gives false.
bool DoesTableExist(const DbContext& dbs, const std::string& key, const std::string& table, bool create) {
  auto fail = [&](const Error& e) {
    subAppendErrorLog(dbs.local, dbs.env.now(), "dvDBFunctions.DoesTableExist", &e, "Checking for table " + table + " in " + key);
    return false;
  };
  auto cat = ConnectCatalog(dbs, key, table);
  if (!cat.ok()) return fail(cat.error());
  db::Catalog catalog(cat->conn());
  auto found = catalog.table_exists(cat->table());
  if (!found.ok()) return fail(found.error());
  if (*found) return true;
  // Only the exact key VEXRA asks, not VEXRADB. The question can end the run before any table is
  // created.
  if (dbs.sql_mode() && platform::text::ascii_upper(key) == "VEXRA" && !server_tables_wanted(dbs, table)) return false;
  if (!create) return false;
  // A table the schema knows is made with its defined columns (less those added at run time);
  // any other starts with one numbered column, since SQLite wants at least one.
  const auto* k = find_db_key(key);
  // A key that `find_db_key` does not know, or a table without a definition, falls back to the
  // single VXROWID column.
  const db::TableDef* def = k ? dbs.db.schema.table_def(k->key, table) : nullptr;
  db::TableDef t;
  if (def) t = *def;
  else t.columns.push_back({"VXROWID", db::ColType::autonumber, 0, false});
  // The name is set after the definition is copied, so the mapped name from `ConnectCatalog` is
  // the one created.
  t.name = cat->table();
  auto st = catalog.create_table(t);
  if (!st.ok()) return fail(st.error());
  return false;
}

}  // namespace vexra::core
