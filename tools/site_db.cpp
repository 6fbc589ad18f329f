/*
 * Opens a site's databases from outside the server and names their tables by create_site's split:
 * without a connection string, or for DESKTOP, each key is its own SQLite file and names stay as
 * given; otherwise keys share PostgreSQL and names pass the key's rule.
 */
#include "site_db.h"

#include "core/databases.h"
#include "core/table_access.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"

namespace vexra::tools {

namespace db = platform::db;

Result<std::unique_ptr<db::Connection>> open_site_db(const SiteOptions& site, const std::string& key) {
  const auto* info = core::find_db_key(key);
  if (!info) return Error{Errc::not_found, "no database key " + key};
  if (site.pg_conninfo.empty() || key == "DESKTOP")
    return db::open_sqlite(site.root / (key == "DESKTOP" ? "local" : "data") / std::string(info->file_name));
  db::PgOptions po;
  po.conninfo = site.pg_conninfo;
  po.password = site.pg_password;
  return db::open_pg(po);
}

std::string site_table_name(const SiteOptions& site, const std::string& key, const std::string& table) {
  if (site.pg_conninfo.empty() || key == "DESKTOP") return table;
  // The table-name rules know the register and server keys by their file keys.
  const std::string rule_key = key == "MAIN" ? "KRVDB" : key == "VEXRA" ? "VEXRADB" : key + "DB";
  // Other keys take a DB suffix, so ARCH's rule is found under ARCHDB.
  return core::MapTableName(true, rule_key, table);
}

}  // namespace vexra::tools
