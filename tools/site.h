// Lays out an empty installation: the local configuration file, Provider.Cfg, VEXRA.INI, the
// folders, and every database made from the schema (SQLite files, or in SQL mode the tables
// of one PostgreSQL database), with the MANAGER user. Used by scripts/mksite, the demo and
// the tests; the server itself never creates an installation.
#pragma once

#include <filesystem>
#include <string>

#include "platform/db/connection.h"
#include "platform/result.h"

namespace vexra::tools {

struct SiteOptions {
  std::filesystem::path root;      // RUDDISK: holds RUDPATW.CFG and VEXRA.INI
  std::string manager_password;    // MANAGER's password (stored hashed)
  std::string pg_conninfo;         // non-empty: SQL mode on this PostgreSQL database
  std::string pg_password;         // SQL login password, written to VEXRA.INI
  std::string extra_ini;           // appended to VEXRA.INI (accounts, site values)
};

// Folders under root: local/, central/, data/, temp/.
Status create_site(const SiteOptions& options);

// A connection to the database of a key ("MAIN", "VEXRA", "DESKTOP", ...) of a site made by
// create_site: its SQLite file, or in SQL mode the PostgreSQL database (DESKTOP stays local).
Result<std::unique_ptr<platform::db::Connection>> open_site_db(const SiteOptions& site, const std::string& key);

// The name a key's table is stored under on that connection: as given on SQLite, after the
// key's table-name rule in SQL mode.
std::string site_table_name(const SiteOptions& site, const std::string& key, const std::string& table);

}  // namespace vexra::tools
