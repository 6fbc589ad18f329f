/*
 * Opens an installation's databases into the server's connection registry and closes them again.
 * OpenDatabases reads Provider.Cfg first, maps each key of db_keys to its file, and opens the
 * desktop database, through a private copy when it is read-only. It then opens either one
 * PostgreSQL connection in SQL mode, or the MAIN SQLite file plus connections for ARCH, SCAN and,
 * outside the lite editions, PARTS, LOG and QORIS. SetTableNames ends both paths. The VEXRA
 * connection is handled apart by InitVexra and OpenVexra, and CloseAllDatabases leaves it
 * registered.
 */
#include "core/databases.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/files/atomic_file.h"
#include "core/boxes.h"
#include "core/data_sets.h"
#include "core/file_routines.h"
#include "core/local_config.h"
#include "core/server.h"
#include "core/text_routines.h"
#include "platform/db/sql.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "platform/text/case.h"

namespace fs = std::filesystem;

namespace vexra::core {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;
using platform::text::trim_blanks;
using platform::ui::Icon;
namespace db = platform::db;

namespace {

// Title of the boxes system_database_missing shows.
constexpr const char* kAppTitle = "DVPlan";

// Box text for a failed connection: the header, the error code as a number, the message, then the
// code's name joined to the message by a dash.
std::string connection_report(const std::string& header, const Error& e) {
  return header + "\r\nDocvane Reported " + std::to_string(static_cast<int>(e.code)) + "\r\n" +
         e.message + "\r\nIf the Data Provider reported errors then they are listed below\r\n" +
         errc_name(e.code) + "-" + e.message;
}

// A database file there under exactly this name. Not CheckFileExists: its match ignores case,
// and the file is then opened under the name asked for.
bool file_present(const fs::path& p) {
  // The error_code overload keeps is_directory from throwing; a path that cannot be examined
  // counts as no directory.
  std::error_code ec;
  return fnFileExists(p) && !fs::is_directory(p, ec);
}

// True only when stat succeeds and access() refuses writing for this process, so a missing file is
// never read-only here.
bool is_read_only(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && ::access(p.c_str(), W_OK) != 0;
}

// Every file waits as long for another process's lock as the settings file says.
db::SqliteOptions sqlite_options(const Server& server) {
  db::SqliteOptions o;
  // The settings give seconds and SQLite wants milliseconds: a BusyTimeout of 30 gives 30000.
  o.busy_timeout_ms = server.installation.BusyTimeout * 1000;
  return o;
}

// Returns the connection without a status; OpenVexra later opens such a connection with open() and
// reports its failure.
std::unique_ptr<db::Connection> prepare_sqlite(const Server& server, const fs::path& file) {
  return db::make_sqlite_connection(file, sqlite_options(server));
}

// Local data-set fallback when the system database file is missing.
Status system_database_missing(Server& server, const fs::path& file) {
  // Only a local row with a data path counts; without one the Y/N box below is shown instead.
  auto local = ReadLocalDataSet(server);
  if (local && !local->DATAPATH.empty()) {
    show_box(server.host,
             "The DataSet you were logged into is no longer accessible\r\nso a local data set has "
             "been located\r\nDocvane has now reconfigured to a local Data Set\r\nYou will now need "
             "to restart Docvane !",
             Icon::exclamation, kAppTitle);
    // A command-line run never rewrites the configuration: that is for a person to decide.
    if (server.host.interactive()) {
      // Keeps the current LocalPath and takes every other value from the local row. A failed write
      // is only logged, and Provider.Cfg is still rewritten.
      auto w = WriteLocalConfig(server, {server.local.LocalPath, local->CENTRALPATH, local->DATAPATH,
                                         local->PRODUCTTYPE, local->TEMP, local->REMDRIVE,
                                         local->DATABASE});
      if (!w.ok()) log_failure(server, "WriteLocalConfig", w.error());
      fnSaveProvider(server, local->PROVIDER, local->WILDCARD, local->NUMWILDCARD, local->DATEFORMAT);
    }
    // Not found even after reconfiguring, so the run stops and the new configuration is read on
    // the next start.
    return Error(Errc::not_found, "system database missing: " + file.string());
  }
  std::string err;
  // Called only for its error text, which stays empty when the file is simply absent (ENOENT or
  // ENOTDIR).
  fnFileExists(file, &err);
  std::string text = "Main KRVDB Database Missing or unable to connect to\r\nThis usually means your "
                     "local settings are set incorrectly\r\n";
  if (!err.empty()) text += err + "\r\n";
  text += "Check your Local Configuration (Y/N) ?";
  // The default is Yes (1) for a person and No (2) otherwise, so a host that takes the default
  // answer never starts the configuration tool.
  auto answer = show_box(server.host, text, Icon::critical, "Unable to Continue", platform::ui::Buttons::yes_no,
                         server.host.interactive() ? 1 : 2);
  if (answer == platform::ui::Answer::yes) {
    const std::string config_tool = (fs::path(server.local.ProgramPath) / "WsConfig.Exe").string();
    // Only a failure to run the tool is logged; whatever the tool does, the result is still not
    // found.
    auto st = RunAndWait(server.host, server.env.runner(), config_tool);
    if (!st.ok()) log_failure(server, "RunAndWait", st.error());
  }
  return Error(Errc::not_found, "system database missing: " + file.string());
}

}  // namespace

// Compares without regard to case, as DbContext::sql_mode does.
bool sql_mode(const Server& server) { return ascii_iequals(server.local.DatabaseKind, "ADOSQL"); }

// Reads up to four lines: provider, wildcard, numeric wildcard, date format. A missing or short
// file, or a blank line, leaves the current value. A trailing CR is dropped so CRLF files read the
// same. The defaults then fill whatever is still empty.
void ReadProviderFile(Server& server) {
  LocalConfig& c = server.local;
  fs::path file = fs::path(trim_blanks(c.LocalPath)) / "Provider.Cfg";
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::string lines[4];
    for (auto& l : lines) {
      if (!std::getline(in, l)) break;
      if (!l.empty() && l.back() == '\r') l.pop_back();
    }
    if (!lines[0].empty()) c.Provider = lines[0];
    if (!lines[1].empty()) c.Wildcard = lines[1];
    if (!lines[2].empty()) c.NumWildcard = lines[2];
    if (!lines[3].empty()) c.DateFormat = lines[3];
  }
  if (c.Provider.empty()) c.Provider = "Microsoft.Jet.OLEDB.4.0";
  if (c.Wildcard.empty()) c.Wildcard = "%";
  if (c.NumWildcard.empty()) c.NumWildcard = "_";
  // Any provider text containing SQL in any case defaults to MM/DD/YYYY, and every other provider
  // to DD/MM/YYYY. An AUTO written in the file stays literal until OpenDatabases resolves it.
  if (c.DateFormat.empty()) {
    c.DateFormat = ascii_upper(c.Provider).find("SQL") != std::string::npos ? "MM/DD/YYYY" : "DD/MM/YYYY";
  }
}

// Writes the four lines in the order ReadProviderFile reads them. The host is pumped whether or
// not the write succeeded.
bool fnSaveProvider(const DbContext& dbs, const std::string& provider, const std::string& wildcard,
                    const std::string& num_wildcard, const std::string& date_format) {
  fs::path file = fs::path(dbs.local.LocalPath) / "Provider.Cfg";
  auto st = platform::files::write_file_atomic(file, provider + "\n" + wildcard + "\n" + num_wildcard + "\n" + date_format + "\n");
  dbs.host().pump();
  if (!st.ok()) {
    subAppendErrorLog(dbs.local, dbs.env.now(), "fnSaveProvider", &st.error(), "Couldn't save provider file");
    return false;
  }
  return true;
}

// Built once as a function-local static. MAIN's empty synonym makes the empty key find MAIN. MAIN
// and DESKTOP carry no SQL suffix.
const std::vector<DbKeyInfo>& db_keys() {
  static const std::vector<DbKeyInfo> keys = {
      {"MAIN", "KRVDB.MDB", "", {"MAIN", "KRVDB", "MAINDB", ""}},
      {"ARCH", "ARCHDB.MDB", "-ARCH", {"ARCH", "ARCHDB"}},
      {"SCAN", "SCANDB.MDB", "-SCAN", {"SCAN", "SCANDB"}},
      {"PARTS", "KRVPART.MDB", "-PARTS", {"PARTS", "PARTSDB"}},
      {"LOG", "KRVLOG.MDB", "-LOG", {"LOG", "LOGDB"}},
      {"QORIS", "QORIS.MDB", "-QORI", {"QORIS", "QORISDB"}},
      {"VEXRA", "Vexra.mdb", "-VEXRA", {"VEXRA", "VEXRADB"}},
      {"DESKTOP", "DESKTOP2000.MDB", "", {"DESKTOP", "DESKTOPDB", "DESKTOP2000"}},
  };
  return keys;
}

// A linear scan in db_keys order, where the first match wins: "krvdb" gives MAIN, "" gives MAIN,
// and "desktop2000" gives DESKTOP.
const DbKeyInfo* find_db_key(std::string_view key) {
  for (const auto& k : db_keys()) {
    for (auto s : k.synonyms) {
      if (platform::text::ascii_iequals(s, key)) return &k;
    }
  }
  return nullptr;
}

Status OpenDatabases(Server& server) {
  ConnectionRegistry& reg = server.db;
  LocalConfig& c = server.local;
  // Must come first: SQL mode takes its connection string from Provider, and the AUTO date format
  // is resolved below.
  ReadProviderFile(server);
  // These two editions open neither PARTS, LOG nor QORIS.
  bool lite_edition = c.Edition == "DVLPLUS" || c.Edition == "DVLENS";
  fs::path data = trim_blanks(c.DataPath);
  fs::path localp = trim_blanks(c.LocalPath);
  // Starts from an empty registry, so a reopen after a data-set switch drops every keyed
  // connection, VEXRA's included.
  reg.keys.clear();
  reg.files.clear();
  for (const auto& k : db_keys()) {
    // DESKTOP lives in the local folder; every other key lives in the data folder.
    fs::path folder = k.key == "DESKTOP" ? localp : data;
    reg.files[std::string(k.key)] = folder / std::string(k.file_name);
  }

  // Desktop database.
  fs::path desk = reg.files["DESKTOP"];
  // Checked before anything else: without the desktop database no other database is opened.
  if (!file_present(desk)) {
    return fatal_box(server, "Main DESKTOP2000 Desktop Database Missing\r\nCheck your Local Configuration",
                     Icon::critical, Server::kProductName, Errc::not_found);
  }
  fs::path desk_open = desk;
  // An existing copy is reused as it stands. Copy and permission errors are ignored here; a failed
  // copy shows up as the open below failing.
  if (is_read_only(desk)) {
    // A read-only desktop database is worked on through a private copy (made once).
    fs::path tmp = trim_blanks(c.TempPath).empty() ? fs::temp_directory_path() : fs::path(trim_blanks(c.TempPath));
    fs::path copy = tmp / "DvTemp" / "Desk2000.mdb";
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    if (!file_present(copy)) {
      fs::copy_file(desk, copy, ec);
      fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    desk_open = copy;
  }
  // Unlike the keyed files, the desktop database is opened at once, so a failure is reported here.
  auto desktop = db::open_sqlite(desk_open, sqlite_options(server));
  if (!desktop.ok()) {
    return fatal_box(server,
                     connection_report("An error occurred connecting to the Desktop DESKTOP2000 Database",
                                       desktop.error()),
                     Icon::critical, Server::kProductName, Errc::connection_lost);
  }
  reg.desktop = std::move(*desktop);
  reg.desktop_file = desk_open;
  server.host.pump();

  fs::path main_file = reg.files["MAIN"];
  // The local data-set fallback applies only in file mode; in SQL mode the MAIN file is never
  // looked for.
  if (!sql_mode(server) && !file_present(main_file)) return system_database_missing(server, main_file);

  // One connection serves every key. Its connection string is Provider.Cfg's first line. Dates
  // take a ' delimiter, and AUTO becomes MM/DD/YYYY.
  if (sql_mode(server)) {
    db::PgOptions o;
    o.conninfo = c.Provider;
    o.login = server.installation.SqlLogin;
    o.password = server.installation.DatabasePassword;
    o.lock_timeout_ms = server.installation.BusyTimeout * 1000;
    auto pg = db::open_pg(o);
    if (!pg.ok()) {
      return fatal_box(server,
                       connection_report("An error occurred connecting to the Main SQL Server Database",
                                         pg.error()),
                       Icon::critical, Server::kProductName, Errc::connection_lost);
    }
    reg.sql = std::move(*pg);
    c.DateDelimiter = "'";
    if (ascii_iequals(c.DateFormat, "AUTO")) c.DateFormat = "MM/DD/YYYY";
    SetTableNames(server);
    return ok_status();
  }

  auto main = db::open_sqlite(main_file, sqlite_options(server));
  if (!main.ok()) {
    return fatal_box(server,
                     connection_report("An error occurred connecting to the main KRVDB Database", main.error()),
                     Icon::critical, Server::kProductName, Errc::connection_lost);
  }
  reg.keys["MAIN"] = std::move(*main);
  // In file mode dates take a # delimiter, and AUTO becomes DD/MM/YYYY.
  c.DateDelimiter = "#";
  if (ascii_iequals(c.DateFormat, "AUTO")) c.DateFormat = "DD/MM/YYYY";

  // ARCH is required in every edition.
  if (!file_present(reg.files["ARCH"])) {
    return fatal_box(server, "Main ARCHDB Database Missing\r\nCheck your Local Configuration", Icon::critical,
                     Server::kProductName, Errc::not_found);
  }
  reg.keys["ARCH"] = prepare_sqlite(server, reg.files["ARCH"]);
  if (!lite_edition) {
    if (!file_present(reg.files["PARTS"])) {
      return fatal_box(server, "Main KRVPART Database Missing", Icon::critical, "Unable to Continue", Errc::not_found);
    }
    reg.keys["PARTS"] = prepare_sqlite(server, reg.files["PARTS"]);
    if (!file_present(reg.files["LOG"])) {
      return fatal_box(server, "Main KRVLOG Database Missing", Icon::critical, "Unable to Continue", Errc::not_found);
    }
    reg.keys["LOG"] = prepare_sqlite(server, reg.files["LOG"]);
    // QORIS is wanted only when QORIS.DAT exists in the central folder; its database is then
    // required.
    if (file_present(fs::path(c.CentralPath) / "QORIS.DAT")) {
      if (!file_present(reg.files["QORIS"])) {
        return fatal_box(server, "Main QORIS Database Missing", Icon::critical, "Unable to Continue", Errc::not_found);
      }
      reg.keys["QORIS"] = prepare_sqlite(server, reg.files["QORIS"]);
    }
  }
  // SCAN is required in every edition and is checked last.
  if (!file_present(reg.files["SCAN"])) {
    return fatal_box(server, "Main SCAN Database Missing\r\nCheck your Local Configuration", Icon::critical,
                     Server::kProductName, Errc::not_found);
  }
  reg.keys["SCAN"] = prepare_sqlite(server, reg.files["SCAN"]);
  SetTableNames(server);
  return ok_status();
}

// Works in two phases: it closes every connection but VEXRA's, pumps the host, then drops them.
// The VEXRA entry stays registered and open.
void CloseAllDatabases(const DbContext& dbs) {
  ConnectionRegistry& reg = dbs.db;
  dbs.host().pump();
  for (auto& [key, conn] : reg.keys) {
    if (key != "VEXRA" && conn) conn->close();
  }
  if (reg.desktop) reg.desktop->close();
  if (reg.sql) reg.sql->close();
  dbs.host().pump();
  // erase returns the next iterator, so the loop advances only when it keeps an entry.
  for (auto it = reg.keys.begin(); it != reg.keys.end();) {
    it = it->first == "VEXRA" ? std::next(it) : reg.keys.erase(it);
  }
  reg.desktop.reset();
  reg.sql.reset();
}

// The file path is built from DataPath directly rather than taken from reg.files. An existing
// connection is kept, so calling this again does not replace it.
Status InitVexra(Server& server) {
  ConnectionRegistry& reg = server.db;
  reg.vexra_file = fs::path(server.local.DataPath) / "Vexra.mdb";
  if (!file_present(reg.vexra_file)) {
    return fatal_box(server, "Main Vexra Database Missing", Icon::critical, "Unable to Continue", Errc::not_found);
  }
  if (!reg.keys.count("VEXRA") || !reg.keys["VEXRA"]) reg.keys["VEXRA"] = prepare_sqlite(server, reg.vexra_file);
  return OpenVexra(server);
}

Status OpenVexra(Server& server) {
  ConnectionRegistry& reg = server.db;
  auto& conn = reg.keys["VEXRA"];
  if (!conn) conn = prepare_sqlite(server, reg.vexra_file);
  // An open connection is left as it is and reported as success.
  if (conn->is_open()) return ok_status();
  const std::string& kind = server.local.DatabaseKind;
  // Only these two kinds, in exact case, open the connection; any other kind leaves it unopened
  // and still returns success.
  if (kind != "ADO-ACCESS" && kind != "ADOACCESS") return ok_status();
  auto st = conn->open();
  if (!st.ok()) {
    // The failure is shown as an information box with the message and numeric code, and its status
    // is passed on.
    show_box(server.host, "OpenVexra:" + st.error().message + "\r\n" + std::to_string(static_cast<int>(st.error().code)),
             Icon::information, "Docvane Error");
    return st;
  }
  return ok_status();
}

// Closes the connection but keeps its entry, so OpenVexra can reopen the same connection later.
void CloseVexraDB(const DbContext& dbs) {
  auto it = dbs.db.keys.find("VEXRA");
  if (it != dbs.db.keys.end() && it->second) it->second->close();
}

// Reopens the desktop connection on demand. Returns nullptr when OpenDatabases never set it or the
// reopen fails. The registry keeps ownership of the returned pointer.
db::Connection* OpenDesktopDB(const DbContext& dbs) {
  auto& d = dbs.db.desktop;
  if (!d) return nullptr;
  if (!d->is_open() && !d->open().ok()) return nullptr;
  return d.get();
}

// Only SQL mode or the exact kind ADOACCESS rebuilds the names; any other kind leaves table_names
// as they were. In SQL mode each name takes its database's prefix: HISTORY becomes ARCHHISTORY,
// PARTS becomes PPARTS, and NEWMAIN becomes SCANNEWMAIN. Under ADOACCESS each name maps to itself.
void SetTableNames(const DbContext& dbs) {
  TableNameSet& t = dbs.db.table_names;
  bool sql = dbs.sql_mode();
  if (!sql && dbs.local.DatabaseKind != "ADOACCESS") return;
  t = {};
  for (const char* n : {"ALIAS", "DEVHISTORY", "DISTRIBUTION", "FOLDERTBL", "HISTORY", "NEWMAIN", "REFERENCE",
                        "TRANSENTRIES", "TRANSTBL"}) {
    t.archive[n] = sql ? std::string("ARCH") + n : n;
  }
  for (const char* n : {"COLOURTBL", "GROUPTBL", "MATERIALTBL", "PARTDEF", "PARTS", "PARTSLISTBL", "PLDEF",
                        "SUPPLIERTBL", "UNITTBL"}) {
    t.parts[n] = sql ? std::string("P") + n : n;
  }
  for (const char* n : {"DISTRIBUTION", "HISTORY", "NEWMAIN"}) t.scan[n] = sql ? std::string("SCAN") + n : n;
}

}  // namespace vexra::core
