// The connections of an installation by key, as start-up made them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/schema_registry.h"

namespace vexra::core {

// The table names the document system's archive, parts and scan operations use.
struct TableNameSet {
  std::map<std::string, std::string> archive, parts, scan;
};

struct ConnectionRegistry {
  // Jet mode: one connection object per canonical key ("MAIN", "ARCH", ...); a key that was
  // not prepared has none.
  std::map<std::string, std::unique_ptr<platform::db::Connection>> keys;
  std::map<std::string, std::filesystem::path> files;  // file per canonical key
  std::unique_ptr<platform::db::Connection> sql;       // SQL mode: every key
  std::unique_ptr<platform::db::Connection> desktop;   // the desktop database, both modes
  std::filesystem::path desktop_file;                  // the file actually opened (may be a copy)
  std::filesystem::path vexra_file;                    // set by InitVexra
  TableNameSet table_names;
  // Every table the system makes, as the subsystems registered them at start-up.
  platform::db::SchemaRegistry schema;
};

}  // namespace vexra::core
