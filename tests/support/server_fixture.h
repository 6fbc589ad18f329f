// A Server context on a scratch installation folder, with a scripted ui host and a fixed
// clock, for tests of the system's own code.
#pragma once

#include <chrono>
#include <memory>

#include "app/server.h"
#include "platform/ui/host.h"
#include "support/services.h"

namespace vexra::testing {

struct ServerFixture {
  ServerFixture();

  TempDir dir;
  platform::ui::ScriptedHost host;
  app::Server server;

  std::filesystem::path local() const { return dir / "local"; }
  std::filesystem::path central() const { return dir / "central"; }
  std::filesystem::path data() const { return dir / "data"; }
  // Writes RUDPATW.CFG naming the three folders (kind ADO-ACCESS) and fills server.local.
  void write_local_config(const std::string& kind = "ADO-ACCESS");
  // Today's daily log as text.
  std::string daily_log() const;
  // Whether a line of the verbose list holds `part`.
  bool verbose_has(const std::string& part) const;
  // Lays out a whole installation in dir (SQLite files, or the tables of the given
  // PostgreSQL database) and opens it as start-up does: installation settings, local
  // configuration, databases, server database. Throws when any step fails.
  void make_site(const PgDatabase* pg = nullptr, const std::string& extra_ini = "");
};

// 2026-03-04 05:06:07 local time.
std::chrono::system_clock::time_point fixed_time();

}  // namespace vexra::testing
