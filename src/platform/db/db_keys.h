// The databases of an installation by key: the file each key lives in as SQLite, and the
// table-name suffix its ordinary tables carry in the one PostgreSQL database.
#pragma once

#include <string_view>
#include <vector>

namespace vexra::platform::db {

struct DbKeyInfo {
  std::string_view key;         // canonical key, as in DatabaseSchema::key
  std::string_view file_name;   // SQLite file under the data folder (local folder: DESKTOP)
  std::string_view sql_suffix;  // suffix of the key's ordinary tables in SQL mode
  std::vector<std::string_view> synonyms;
};

const std::vector<DbKeyInfo>& db_keys();

// The key named by a key or one of its synonyms (any case; the empty key is MAIN), or nullptr.
const DbKeyInfo* find_db_key(std::string_view key);

}  // namespace vexra::platform::db
