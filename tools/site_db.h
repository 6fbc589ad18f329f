// The databases of a site made by create_site, opened from outside the server (to seed it or
// to read what a run did).
#pragma once

#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/result.h"
#include "site.h"

namespace vexra::tools {

// A connection to the database of a key ("MAIN", "VEXRA", "DESKTOP", ...): its SQLite file,
// or in SQL mode the PostgreSQL database (DESKTOP stays a local file).
Result<std::unique_ptr<platform::db::Connection>> open_site_db(const SiteOptions& site, const std::string& key);

// The name a key's table is stored under on that connection: as given on SQLite, after the
// key's table-name rule in SQL mode.
std::string site_table_name(const SiteOptions& site, const std::string& key, const std::string& table);

}  // namespace vexra::tools
