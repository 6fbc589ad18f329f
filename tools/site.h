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

// Refuses to lay out over an installation (Errc::duplicate, one sentence naming the folder or
// database and what is there): root holds an entry create_site or the sample writes
// (RUDPATW.CFG, VEXRA.INI, local, central, data, temp, templates, schemas, store), or in SQL
// mode the database holds a table of the schema. Writes nothing; create_site does not check.
Status check_no_installation(const SiteOptions& options);
Status check_no_installation(const SiteOptions& options, const platform::db::SchemaRegistry& schema);

// Folders under root: local/, central/, data/, temp/. Every table of the system's schema.
Status create_site(const SiteOptions& options);
// The same with only the tables of `schema` (a lower layer's, for its unit tests); the MANAGER
// user and the counters row go in where their tables are.
Status create_site(const SiteOptions& options, const platform::db::SchemaRegistry& schema);

}  // namespace vexra::tools
