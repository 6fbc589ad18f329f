#include "site.h"

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "folder_path.h"
#include "core/databases.h"
#include "core/password.h"
#include "core/table_access.h"
#include "platform/db/ddl.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "platform/text/case.h"

namespace fs = std::filesystem;

namespace vexra::tools {

using platform::text::ascii_upper;

namespace db = platform::db;

namespace {

// The key spelling callers use, whose table-name rule names the stored tables in SQL mode.
const char* access_key(const std::string& key) {
  if (key == "MAIN") return "KRVDB";
  if (key == "ARCH") return "ARCHDB";
  if (key == "SCAN") return "SCANDB";
  if (key == "PARTS") return "PARTSDB";
  if (key == "LOG") return "LOGDB";
  if (key == "QORIS") return "QORISDB";
  if (key == "VEXRA") return "VEXRADB";
  return "";
}

Status add_manager(db::Connection& conn, const std::string& table, const std::string& password) {
  auto hash = core::hash_password(password);
  VEXRA_TRY(hash);
  auto n = conn.execute("INSERT INTO " + db::quote_ident(table) + " (" + db::quote_ident("NAME") + ", " +
                            db::quote_ident("Password") + ", " + db::quote_ident("UserType") + ", " +
                            db::quote_ident("SecSuper") + ") VALUES (?, ?, ?, ?)",
                        {"MANAGER", *hash, "MANAGER", true});
  VEXRA_TRY(n);
  return ok_status();
}

// The server database comes with its one COUNTERS row: every counter at 0, the usual prefixes.
Status add_counters(db::Connection& conn, const std::string& table) {
  const std::pair<const char*, const char*> kinds[] = {
      {"SUBID", "SUBPREFIX"},         {"TRACKID", "TRACKPREFIX"},   {"ATTACHID", "ATTACHPREFIX"},
      {"RECEIPTID", "RECEIPTPREFIX"}, {"TRACKOUTID", "TRACKOUTPREFIX"}, {"ERRORID", "ERRORPREFIX"},
      {"TASKID", nullptr},            {"CHASEID", "CHASEPREFIX"},   {"WEBRECID", "WEBRECPREFIX"},
      {"RESULTID", "RESULTPREFIX"}};
  const char* prefixes[] = {"SUB", "TRK", "ATT", "REC", "TRO", "ERR", nullptr, "CHS", "WEB", "RES"};
  std::string cols, marks;
  db::Params params;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    cols += (cols.empty() ? "" : ", ") + db::quote_ident(kinds[i].first);
    marks += marks.empty() ? "?" : ", ?";
    params.emplace_back(std::int64_t{0});
    if (kinds[i].second) {
      cols += ", " + db::quote_ident(kinds[i].second);
      marks += ", ?";
      params.emplace_back(std::string(prefixes[i]));
    }
  }
  auto n = conn.execute("INSERT INTO " + db::quote_ident(table) + " (" + cols + ") VALUES (" + marks + ")", params);
  VEXRA_TRY(n);
  return ok_status();
}

// A schema of the lower layers only (their unit tests) lacks the tables the seed rows go into.
bool has_table(const db::DatabaseSchema& schema, const std::string& name) {
  for (const auto& t : schema.tables)
    if (t.name == name) return true;
  return false;
}

// SQL mode: the stored name of a key's table.
std::string pg_name(const std::string& key, const std::string& table) {
  return core::MapTableName(true, access_key(key), table);
}

// SQL mode: the tables of `schema` the database gets, those whose stored names are not yet
// in `made` (two keys' rules can name one table); their names go into `made`.
db::DatabaseSchema new_pg_tables(const db::DatabaseSchema& schema, std::set<std::string>& made) {
  db::DatabaseSchema mine{schema.key, {}};
  for (const auto& t : schema.tables)
    if (made.insert(ascii_upper(pg_name(schema.key, t.name))).second) mine.tables.push_back(t);
  return mine;
}

Result<std::unique_ptr<db::Connection>> open_site_pg(const SiteOptions& o) {
  db::PgOptions po;
  po.conninfo = o.pg_conninfo;
  po.password = o.pg_password;
  return db::open_pg(po);
}

// SQL mode: `given`, or when none is a connection of the call's own, kept in `own`.
Result<db::Connection*> given_or_own_pg(const SiteOptions& o, db::Connection* given,
                                        std::unique_ptr<db::Connection>& own) {
  if (given) return given;
  auto c = open_site_pg(o);
  VEXRA_TRY(c);
  own = std::move(*c);
  return own.get();
}

// What of an installation stands in root: the entries create_site and the sample write.
std::vector<std::string> installation_entries(const fs::path& root) {
  std::vector<std::string> found;
  for (const char* name :
       {"RUDPATW.CFG", "VEXRA.INI", "local", "central", "data", "temp", "templates", "schemas", "store"}) {
    std::error_code ec;
    if (fs::symlink_status(root / name, ec).type() != fs::file_type::not_found && !ec) found.push_back(name);
  }
  return found;
}

// The relations of the schema the installation's tables would be made in that bear the name
// of one of them (in any case, as the catalog finds tables), whatever their kind: a view or
// an index of that name would take the table's place.
Result<std::vector<std::string>> installation_tables(db::Connection& pg, const db::SchemaRegistry& schema_registry) {
  auto rows = pg.query(
      "SELECT c.relname::text AS name FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      " WHERE n.nspname = current_schema()");
  VEXRA_TRY(rows);
  std::map<std::string, std::string> there;
  for (const auto& r : *rows) there.emplace(ascii_upper(r.text("name")), r.text("name"));
  std::set<std::string> made;
  std::vector<std::string> found;
  for (const auto& schema : schema_registry.databases()) {
    if (schema.key == "DESKTOP") continue;  // a local file in SQL mode too
    for (const auto& t : new_pg_tables(schema, made).tables) {
      const auto it = there.find(ascii_upper(pg_name(schema.key, t.name)));
      if (it != there.end()) found.push_back(it->second);
    }
  }
  return found;
}

std::string listed(const std::vector<std::string>& names, size_t most) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < most; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > most) out += " and " + std::to_string(names.size() - most) + " more";
  return out;
}

// The file `file` made for SQLite, and those SQLite keeps beside it recorded before it makes
// them: an empty file is an empty database.
Status make_sqlite_file(MadeRecord& made, const fs::path& file) {
  VEXRA_TRY(made.create_file(file));
  for (const char* beside : {"-journal", "-wal", "-shm"}) made.note_file(file.string() + beside);
  return ok_status();
}

}  // namespace

Status check_no_installation(const SiteOptions& o, const platform::db::SchemaRegistry& schema_registry,
                             db::Connection* given) {
  if (auto st = check_folder_path(o.root); !st.ok()) {
    return Error{st.error().code, st.error().message + "; nothing was written"};
  }
  const auto entries = installation_entries(o.root);
  if (!entries.empty()) {
    return Error{Errc::duplicate, "the folder " + o.root.string() + " already holds an installation (" +
                                      listed(entries, entries.size()) + "); nothing was written"};
  }
  if (o.pg_conninfo.empty()) return ok_status();
  std::unique_ptr<db::Connection> own;
  auto pg = given_or_own_pg(o, given, own);
  VEXRA_TRY(pg);
  auto tables = installation_tables(**pg, schema_registry);
  VEXRA_TRY(tables);
  if (tables->empty()) return ok_status();
  auto name = (*pg)->query_one("SELECT current_database() AS name");
  VEXRA_TRY(name);
  return Error{Errc::duplicate, "the database " + (*name ? (**name).text("name") : o.pg_conninfo) +
                                    " already holds the tables of an installation (" + listed(*tables, 3) +
                                    "); nothing was written"};
}

Status lock_site_database(db::Connection& pg, const MadeRecord& made,
                          const std::function<void(const std::string&)>& waiting) {
  // A key of the installation maker's own ("VEXRA-MK"), apart from the server's.
  constexpr std::int64_t kKey = 6216471970958888267;
  for (bool said = false;; said = true) {
    auto got = pg.query_one("SELECT pg_try_advisory_lock(?) AS got, current_database()::text AS name", {kKey});
    VEXRA_TRY(got);
    if (*got && (**got).flag("got")) return ok_status();
    if (!said && waiting && *got) waiting((**got).text("name"));
    VEXRA_TRY(made.go_on());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Status create_site(const SiteOptions& o, const platform::db::SchemaRegistry& schema_registry) {
  MadeRecord made;
  return create_site(o, schema_registry, made, nullptr);
}

Status create_site(const SiteOptions& o, const platform::db::SchemaRegistry& schema_registry, MadeRecord& made,
                   db::Connection* given) {
  for (const char* d : {"local", "central", "data", "temp"}) VEXRA_TRY(made.make_folders(o.root / d));
  bool sql = !o.pg_conninfo.empty();
  const fs::path local = o.root / "local", central = o.root / "central", data = o.root / "data";
  VEXRA_TRY(made.write_file(o.root / "RUDPATW.CFG",
                            local.string() + "\n" + central.string() + "\n" + data.string() + "\nDOCVAN\n" +
                                (o.root / "temp").string() + "\nD:\n" + (sql ? "ADO-SQL" : "ADO-ACCESS") + "\n"));
  VEXRA_TRY(made.write_file(local / "Provider.Cfg", (sql ? o.pg_conninfo : std::string("Microsoft.Jet.OLEDB.4.0")) +
                                                        "\n%\n_\n" + (sql ? "MM/DD/YYYY" : "DD/MM/YYYY") + "\n"));
  std::string ini = "[site]\nOrganisationName = Vexra Sample Borough\n\n[database]\nBusyTimeout = 10\n";
  if (sql) ini += "Password = " + o.pg_password + "\nLogin =\n";
  ini += "\n" + o.extra_ini;
  VEXRA_TRY(made.write_file(o.root / "VEXRA.INI", ini, 0600));  // it holds passwords

  std::unique_ptr<db::Connection> own;
  db::Connection* pg = nullptr;
  if (sql) {
    auto c = given_or_own_pg(o, given, own);
    VEXRA_TRY(c);
    pg = *c;
    VEXRA_TRY(db::ensure_pg_types(*pg));
  }
  std::set<std::string> made_tables;  // SQL mode: two keys' rules can name one table
  for (const auto& schema : schema_registry.databases()) {
    VEXRA_TRY(made.go_on());
    const auto* info = core::find_db_key(schema.key);
    fs::path file = (schema.key == "DESKTOP" ? local : data) / std::string(info->file_name);
    if (!sql || schema.key == "DESKTOP" || schema.key == "VEXRA") {
      // Vexra.mdb must exist in SQL mode too (start-up checks the file); it then stays empty.
      VEXRA_TRY(make_sqlite_file(made, file));
      auto c = db::open_sqlite(file, {.create = true});
      VEXRA_TRY(c);
      if (!sql || schema.key == "DESKTOP") VEXRA_TRY(db::create_tables(**c, schema));
      if (!sql && schema.key == "MAIN" && has_table(schema, "NAMESTBL"))
        VEXRA_TRY(add_manager(**c, "NAMESTBL", o.manager_password));
      if (!sql && schema.key == "VEXRA" && has_table(schema, "COUNTERS")) VEXRA_TRY(add_counters(**c, "COUNTERS"));
      if (!(sql && schema.key == "VEXRA")) continue;
    }
    VEXRA_TRY(db::create_tables(*pg, new_pg_tables(schema, made_tables),
                                [&](const std::string& t) { return pg_name(schema.key, t); }));
    if (schema.key == "MAIN" && has_table(schema, "NAMESTBL"))
      VEXRA_TRY(add_manager(*pg, "NAMESTBL", o.manager_password));
    if (schema.key == "VEXRA" && has_table(schema, "COUNTERS"))
      VEXRA_TRY(add_counters(*pg, pg_name(schema.key, "COUNTERS")));
  }
  return ok_status();
}

}  // namespace vexra::tools
