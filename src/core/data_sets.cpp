/*
 * Reads and switches data sets kept as rows of the desktop database's DATASET2K table. ReadDataSet
 * turns a row into a DataSetRecord and fills defaults for the provider columns. fnSwitchDataSet
 * reads a set by exact name, writes its paths to the local configuration, then its provider
 * settings through fnSaveProvider, stopping at the first failure. fnFindDataSet and
 * subLoadDataSets look names up, and subLoadDataSets creates the table when it is missing.
 */
#include "core/data_sets.h"

#include "core/boxes.h"
#include "core/databases.h"
#include "core/local_config.h"
#include "core/schema_upkeep.h"
#include "core/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "platform/db/catalog.h"
#include "platform/db/ddl.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_iequals;
using platform::text::trim_blanks;

namespace db = platform::db;
using platform::ui::Icon;

namespace {

// A column stored as a decimal character code ("37" for "%"); "" for none.
std::string code_char(const std::string& text) {
  // Only leading digits count: " 37 " and "37x" both give "%", while "0", "" or any code above 127
  // gives "".
  std::string t(trim_blanks(text));
  long n = 0;
  size_t i = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) n = n * 10 + (t[i++] - '0');
  if (n <= 0 || n > 127) return "";
  return std::string(1, static_cast<char>(n));
}

// Fails with connection_lost instead of querying when OpenDesktopDB yields no connection.
Result<db::Rows> query_desktop(const DbContext& dbs, const std::string& sql, const db::Params& params) {
  db::Connection* d = OpenDesktopDB(dbs);
  if (!d) return Error(Errc::connection_lost, "the desktop database is not open");
  return d->query(sql, params);
}

}  // namespace

Result<DataSetRecord> ReadDataSet(Server& server, const std::string& name, bool use_local) {
  std::string sql = "SELECT * FROM " + db::quote_ident("DATASET2K") + " WHERE " + db::quote_ident("NAME");
  db::Params params;
  // With use_local the name argument is not used in the query: any NAME containing LOCAL matches.
  // Otherwise NAME must equal name exactly.
  if (use_local) {
    sql += " LIKE ? " + std::string(db::kLikeEscapeClause);
    params.push_back("%LOCAL%");
  } else {
    sql += " = ?";
    params.push_back(name);
  }
  auto rows = query_desktop(server, sql, params);
  // A failed query is shown in a box and returned; an empty result is only logged, as
  // Errc::not_found.
  if (!rows.ok()) {
    show_box(server.host, "Error Loading Dataset " + rows.error().message, Icon::exclamation, Server::kProductName);
    return Error(rows.error().code, "Error Loading Dataset " + rows.error().message);
  }
  if (rows->empty()) {
    std::string msg = "Data Set " + name + " does not exist";
    log_error_line(server, msg);
    return Error(Errc::not_found, msg);
  }
  // Only the first row is read when several match.
  const auto& r = (*rows)[0];
  // Tables of older installations lack the three provider columns: add them for next time.
  if (!r.has("WILDCARD") || !r.has("NUMWILDCARD") || !r.has("DATEFORMAT")) {
    fnDoesFieldExist(server, "DESKTOP", "DATASET2K", "WILDCARD", "STRING", 5, true, 3);
    fnDoesFieldExist(server, "DESKTOP", "DATASET2K", "NUMWILDCARD", "STRING", 5, true, 3);
    fnDoesFieldExist(server, "DESKTOP", "DATASET2K", "DATEFORMAT", "STRING", 10, true, 3);
  }
  DataSetRecord d;
  d.NAME = trim_blanks(r.text("NAME"));
  d.PROVIDER = CleanStr(r.text("PROVIDER"));
  d.DATABASE = CleanStr(r.text("DATABASE"));
  d.DATAPATH = CleanStr(r.text("DATAPATH"));
  d.CENTRALPATH = CleanStr(r.text("CENTRALPATH"));
  d.TEMP = CleanStr(r.text("TEMP"));
  d.REMDRIVE = CleanStr(r.text("REMDRIVE"));
  d.PRODUCTTYPE = CleanStr(r.text("PRODUCTTYPE"));
  d.WILDCARD = code_char(r.text("WILDCARD"));
  d.NUMWILDCARD = code_char(r.text("NUMWILDCARD"));
  d.DATEFORMAT = CleanStr(r.text("DATEFORMAT"));
  // A DATABASE containing "ACCESS" (case-sensitive) picks "#" and "DD/MM/YYYY", otherwise "'" and
  // "MM/DD/YYYY"; the wildcard default is "%" either way. E.g. "ADO-ACCESS" with all three columns
  // empty gives %, # and DD/MM/YYYY.
  bool access = d.DATABASE.find("ACCESS") != std::string::npos;
  if (d.WILDCARD.empty()) d.WILDCARD = "%";
  if (d.NUMWILDCARD.empty()) d.NUMWILDCARD = access ? "#" : "'";
  if (d.DATEFORMAT.empty()) d.DATEFORMAT = access ? "DD/MM/YYYY" : "MM/DD/YYYY";
  return d;
}

std::optional<DataSetRecord> ReadLocalDataSet(Server& server) {
  // Any failure, including not found, becomes nullopt; ReadDataSet has already shown or logged it.
  auto d = ReadDataSet(server, "LOCAL", true);
  if (!d.ok()) return std::nullopt;
  return *d;
}

Status fnSwitchDataSet(Server& server, const std::string& name) {
  auto d = ReadDataSet(server, name, false);
  if (!d.ok()) {
    show_box(server.host, "Error Changing Data Sets\r\n" + d.error().message, Icon::exclamation, "DVPlan");
    return d.error();
  }
  // The local path is kept from the current configuration; the other six values come from the data
  // set.
  auto w = WriteLocalConfig(server, {server.local.LocalPath, d->CENTRALPATH, d->DATAPATH, d->PRODUCTTYPE, d->TEMP,
                                     d->REMDRIVE, d->DATABASE});
  if (!w.ok()) {
    show_box(server.host, "fnSwitchDataSet:" + w.error().message, Icon::exclamation, "DVPlan");
    return w.error();
  }
  // This runs only after the local configuration has been written, so a false here returns an
  // error with that write already in place.
  if (!fnSaveProvider(server, d->PROVIDER, d->WILDCARD, d->NUMWILDCARD, d->DATEFORMAT)) {
    return Error(Errc::io, "Provider.Cfg could not be written for data set " + name);
  }
  return ok_status();
}

std::string fnFindDataSet(Server& server, const std::string& central, const std::string& data,
                          const std::string& kind, const std::string& product_type) {
  std::string k = kind;
  // Kind names without the hyphen are matched case-insensitively and stored hyphenated, e.g.
  // "adosql" becomes "ADO-SQL"; other kinds pass as given.
  if (ascii_iequals(k, "ADOACCESS")) k = "ADO-ACCESS";
  else if (ascii_iequals(k, "ADOSQL")) k = "ADO-SQL";
  if (!DoesTableExist(server, "DESKTOPDB", "DATASET2K", false)) return "";
  std::string sql = "SELECT " + db::quote_ident("NAME") + " FROM " + db::quote_ident("DATASET2K") + " WHERE " +
                    db::quote_ident("CENTRALPATH") + " = ? AND " + db::quote_ident("DATAPATH") + " = ? AND " +
                    db::quote_ident("DATABASE") + " = ?";
  db::Params params{central, data, k};
  // An empty product type leaves PRODUCTTYPE out of the match.
  if (!product_type.empty()) {
    sql += " AND " + db::quote_ident("PRODUCTTYPE") + " = ?";
    params.push_back(product_type);
  }
  auto rows = query_desktop(server, sql, params);
  if (!rows.ok()) {
    show_box(server.host, "Error Finding Data Sets " + rows.error().message, Icon::exclamation, Server::kProductName);
    return "";
  }
  // Returns the first matching name, trimmed. It returns "" when nothing matches, when the table
  // is missing or when the query failed, so a caller sees these cases alike.
  return rows->empty() ? "" : std::string(trim_blanks((*rows)[0].text("NAME")));
}

std::vector<std::string> subLoadDataSets(Server& server, const std::string& left_out) {
  std::vector<std::string> names;
  // A missing table is created and an empty list returned; a failure to create it is only logged.
  if (!DoesTableExist(server, "DESKTOP", "DATASET2K", false)) {
    auto st = subBuildDataSetTable(server);
    if (!st.ok()) log_failure(server, "subBuildDataSetTable", st.error());
    return names;
  }
  auto rows = query_desktop(server,
                            "SELECT " + db::quote_ident("NAME") + " FROM " + db::quote_ident("DATASET2K") +
                                " ORDER BY " + db::quote_ident("NAME"),
                            {});
  if (!rows.ok()) {
    show_box(server.host, "Error Loading Data Sets " + rows.error().message, Icon::exclamation, Server::kProductName);
    return names;
  }
  for (const auto& r : *rows) {
    std::string n(trim_blanks(r.text("NAME")));
    // The trimmed name is compared to left_out case-insensitively, so "local" drops "LOCAL".
    if (!ascii_iequals(n, left_out)) names.push_back(n);
  }
  return names;
}

Status subBuildDataSetTable(const DbContext& dbs) {
  db::Connection* d = OpenDesktopDB(dbs);
  if (!d) return Error(Errc::connection_lost, "the desktop database is not open");
  const db::TableDef* def = dbs.db.schema.table_def("DESKTOP", "DATASET2K");
  if (!def) return Error(Errc::internal, "no definition of DATASET2K");
  // Copies the registered definition and appends the three provider columns, so a new table has
  // them from the start. WILDCARD and NUMWILDCARD hold 5 characters, DATEFORMAT 10.
  db::TableDef t = *def;
  for (const char* c : {"WILDCARD", "NUMWILDCARD"}) t.columns.push_back({c, db::ColType::text, 5, false});
  t.columns.push_back({"DATEFORMAT", db::ColType::text, 10, false});
  return db::create_table(*d, t);
}

}  // namespace vexra::core
