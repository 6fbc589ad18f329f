// A Server context on a scratch installation folder, on the Env of tests (a scripted ui host
// and a fixed clock; real mail, archives and programs until a test puts doubles in), for
// tests of the system's own code.
#pragma once

#include <chrono>
#include <memory>

#include "app/server.h"
#include "support/services.h"
#include "testing/test_env.h"

namespace vexra::testing {

struct ServerFixture {
  ServerFixture();

  TempDir dir;
  TestEnv env;
  ScriptedHost& host = env.scripted_host;
  app::Server server{env};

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

}  // namespace vexra::testing
