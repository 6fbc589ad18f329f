// Lays out an empty installation: the local configuration file, Provider.Cfg, VEXRA.INI, the
// folders, and every database made from the schema (SQLite files, or in SQL mode the tables
// of one PostgreSQL database), with the MANAGER user. Used by scripts/mksite, the demo and
// the tests; the server itself never creates an installation.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "made_record.h"
#include "platform/db/connection.h"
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
// mode the schema the tables would be made in holds a relation of any kind (a table, a view,
// a sequence, an index, ...) named like a table of the installation. Refuses too a root that
// is, or lies under, a file (Errc::invalid_argument, naming it). Writes nothing; create_site
// does not check. In SQL mode it asks on `pg`, else on a connection of its own.
Status check_no_installation(const SiteOptions& options, platform::db::Connection* pg = nullptr);
Status check_no_installation(const SiteOptions& options, const platform::db::SchemaRegistry& schema,
                             platform::db::Connection* pg = nullptr);

// SQL mode: waits until no other run of the installation maker works on the database of `pg`,
// and keeps the others out for as long as `pg` is open (a session lock of the database).
// Asks made.go_on() while it waits; `waiting(database)` is called once, with the database's
// name, when the lock is not free at once.
Status lock_site_database(platform::db::Connection& pg, const MadeRecord& made,
                          const std::function<void(const std::string& database)>& waiting = {});

// Folders under root: local/, central/, data/, temp/. Every table of the system's schema.
Status create_site(const SiteOptions& options);
// The same with only the tables of `schema` (a lower layer's, for its unit tests); the MANAGER
// user and the counters row go in where their tables are.
Status create_site(const SiteOptions& options, const platform::db::SchemaRegistry& schema);
// The same for a run that takes away what it made when it fails: each folder and file it
// makes is recorded in `made`; in SQL mode the tables and rows go in on `pg`, whose
// transaction is the caller's to commit or roll back. Asks made.go_on() between databases.
Status create_site(const SiteOptions& options, MadeRecord& made, platform::db::Connection* pg);
Status create_site(const SiteOptions& options, const platform::db::SchemaRegistry& schema, MadeRecord& made,
                   platform::db::Connection* pg);

}  // namespace vexra::tools
