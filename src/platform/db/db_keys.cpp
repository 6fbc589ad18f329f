/*
 * Holds the fixed table of database keys and looks one up by any of its synonyms, without regard
 * to case.
 */
#include "platform/db/db_keys.h"

#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;

const std::vector<DbKeyInfo>& db_keys() {
  // The table is built once, at the first call, and its address stays valid for the rest of the
  // program.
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

const DbKeyInfo* find_db_key(std::string_view key) {
  // The search runs in table order and the first match wins. MAIN lists "" as a synonym, which is
  // how an empty key finds MAIN; "krvdb" also finds MAIN.
  for (const auto& k : db_keys()) {
    for (auto s : k.synonyms) {
      if (ascii_iequals(s, key)) return &k;
    }
  }
  return nullptr;
}

}  // namespace vexra::platform::db
