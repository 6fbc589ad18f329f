// A Server of one layer on a scratch installation folder, on the Env of tests (a scripted ui
// host and a fixed clock; real mail, archives and programs until a test puts doubles in), for
// tests of the system's own code. Each layer's unit tests get a server of that layer with
// its own tables (support/core_fixture.h ...); the integration tests get the whole program's
// (support/server_fixture.h).
#pragma once

#include <filesystem>
#include <string>

#include "core/server.h"
#include "support/services.h"
#include "testing/test_env.h"

namespace vexra::testing {

// What does not depend on the layer: the folders, the Env and the site.
class SiteFixture {
 public:
  SiteFixture(const SiteFixture&) = delete;
  SiteFixture& operator=(const SiteFixture&) = delete;

  TempDir dir;
  TestEnv env;
  ScriptedHost& host = env.scripted_host;

  std::filesystem::path local() const { return dir / "local"; }
  std::filesystem::path central() const { return dir / "central"; }
  std::filesystem::path data() const { return dir / "data"; }
  // Writes RUDPATW.CFG naming the three folders (kind ADO-ACCESS) and fills server.local.
  void write_local_config(const std::string& kind = "ADO-ACCESS");
  // Today's daily log as text.
  std::string daily_log() const;
  // Whether a line of the verbose list holds `part`.
  bool verbose_has(const std::string& part) const;
  // Lays out a whole installation in dir with the server's schema (SQLite files, or the
  // tables of the given PostgreSQL database) and opens it as start-up does: installation
  // settings, local configuration, databases, server database. Throws when any step fails.
  void make_site(const PgDatabase* pg = nullptr, const std::string& extra_ini = "");

 protected:
  SiteFixture() = default;
  ~SiteFixture() = default;
  // Called once the layer's server exists and has its schema: points it at dir.
  void attach(core::Server& server);

 private:
  core::Server* server_ = nullptr;
};

// `connect` gives the new server its schema (and, for the whole program, its links).
template <class S, void (*connect)(S&)>
struct LayerFixture : SiteFixture {
  LayerFixture() {
    connect(server);
    attach(server);
  }

  S server{env};
};

}  // namespace vexra::testing
