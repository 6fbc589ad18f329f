// The databases of an installation by key: the provider file, the connection registry, and
// the open and close routines. SQLite files stand in for the original's Jet files (one file
// per key, same names); in SQL mode one PostgreSQL connection serves every key.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::core {

struct Server;

// A database of an installation by key: the file it lives in as SQLite, and the table-name
// suffix its ordinary tables carry in the one PostgreSQL database.
struct DbKeyInfo {
  std::string_view key;         // canonical key, as registered with the schema
  std::string_view file_name;   // SQLite file under the data folder (local folder: DESKTOP)
  std::string_view sql_suffix;  // suffix of the key's ordinary tables in SQL mode
  std::vector<std::string_view> synonyms;
};

// Every database key, in a fixed order.
const std::vector<DbKeyInfo>& db_keys();

// The key named by a key or one of its synonyms (any case; the empty key is MAIN), or nullptr.
const DbKeyInfo* find_db_key(std::string_view key);

// Provider.Cfg values (with their defaults) into server.local.
void ReadProviderFile(Server& server);
// Writes Provider.Cfg (atomically); false and an ErrorLog.txt line on failure.
bool fnSaveProvider(const DbContext& dbs, const std::string& provider, const std::string& wildcard,
                    const std::string& num_wildcard, const std::string& date_format);

bool sql_mode(const Server& server);

// Reads Provider.Cfg and builds the registry. A missing database file or a failed
// connection shows its box and is fatal (the run ends with status 1).
Status OpenDatabases(Server& server);
// Closes every connection but the server database's, and drops them.
void CloseAllDatabases(const DbContext& dbs);

// The server database: its file must exist (else "Main Vexra Database Missing", fatal);
// its connection is opened in Jet mode.
Status InitVexra(Server& server);
Status OpenVexra(Server& server);
void CloseVexraDB(const DbContext& dbs);

// The desktop database's own connection (opened by OpenDatabases), or nullptr.
platform::db::Connection* OpenDesktopDB(const DbContext& dbs);

void SetTableNames(const DbContext& dbs);

}  // namespace vexra::core
