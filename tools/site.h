// Lays out an empty installation: the local configuration file, Provider.Cfg, VEXRA.INI, the
// folders, and every database made from the schema (SQLite files, or in SQL mode the tables
// of one PostgreSQL database), with the MANAGER user. Used by scripts/mksite, the demo and
// the tests; the server itself never creates an installation.
#pragma once

#include <filesystem>
#include <set>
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
// mode the database holds a table of the schema. Refuses too a root that is, or lies under, a
// file (Errc::invalid_argument, naming it). Writes nothing; create_site does not check.
Status check_no_installation(const SiteOptions& options);
Status check_no_installation(const SiteOptions& options, const platform::db::SchemaRegistry& schema);

// Folders under root: local/, central/, data/, temp/. Every table of the system's schema.
Status create_site(const SiteOptions& options);
// The same with only the tables of `schema` (a lower layer's, for its unit tests); the MANAGER
// user and the counters row go in where their tables are.
Status create_site(const SiteOptions& options, const platform::db::SchemaRegistry& schema);

// What stands before a run writes, so that remove_site takes away only what the run made:
// the topmost folder of root that does not exist yet, and in SQL mode what the database
// holds that a run may add to (tables, domains, extensions).
struct SiteBefore {
  std::filesystem::path made_folder;  // empty: root is there
  std::set<std::string> pg_objects;   // "TABLE name", "DOMAIN name", "EXTENSION name"
};
Result<SiteBefore> note_site_before(const SiteOptions& options);

// Takes away what create_site and seed_sample_settings made, for a run that failed part way
// after check_no_installation passed (so every installation entry in root is the run's own),
// so that the run can be made again: made_folder whole, else root's installation entries;
// in SQL mode every table, domain and extension not in pg_objects. The database's part is
// dropped all at once or not at all; the first failure is returned.
Status remove_site(const SiteOptions& options, const SiteBefore& before);

}  // namespace vexra::tools
