// Lays out an empty installation: the local configuration file, Provider.Cfg, VEXRA.INI, the
// folders, and every database made from the schema (SQLite files, or in SQL mode the tables
// of one PostgreSQL database), with the MANAGER user. Used by scripts/mksite, the demo and
// the tests; the server itself never creates an installation.
#pragma once

#include <filesystem>
#include <string>

#include "platform/db/schema_registry.h"
#include "platform/result.h"

namespace vexra::tools {

struct SiteOptions {
  std::filesystem::path root;      // RUDDISK: holds RUDPATW.CFG and VEXRA.INI
  std::string manager_password;    // MANAGER's password (stored hashed)
  std::string pg_conninfo;         // non-empty: SQL mode on this PostgreSQL database
  std::string pg_password;         // SQL login password, written to VEXRA.INI
  std::string extra_ini;           // appended to VEXRA.INI (accounts, site values)
};

// Folders under root: local/, central/, data/, temp/. Every table of the system's schema.
Status create_site(const SiteOptions& options);
// The same with only the tables of `schema` (a lower layer's, for its unit tests); the MANAGER
// user and the counters row go in where their tables are.
Status create_site(const SiteOptions& options, const platform::db::SchemaRegistry& schema);

}  // namespace vexra::tools
