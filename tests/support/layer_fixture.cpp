/*
 * Implements the fixture's layer-independent part. attach records the layer's server and points it
 * at the scratch folder; write_local_config, make_site and daily_log all work through that stored
 * server, so attach must run first. make_site builds the installation with the server's schema,
 * then opens it through the loading steps.
 */
#include "support/layer_fixture.h"

#include <stdexcept>

#include "core/databases.h"
#include "core/installation_settings.h"
#include "core/local_config.h"
#include "core/status_log.h"
#include "site.h"

namespace vexra::testing {

void SiteFixture::attach(core::Server& server) {
  server_ = &server;
  // The environment is replaced as a whole, so any variables already set on the server are
  // dropped. RUDDISK and HOME both name the scratch folder.
  server.environment = {{"RUDDISK", dir.path().string()}, {"USERNAME", "tester"}, {"HOME", dir.path().string()}};
  server.program_file = dir / "bin" / "vexra";
  std::filesystem::create_directories(local());
  std::filesystem::create_directories(central());
  std::filesystem::create_directories(data());
  std::filesystem::create_directories(dir / "bin");
}

void SiteFixture::write_local_config(const std::string& kind) {
  core::LocalConfigLines l{local().string(), central().string(), data().string(), "DOCVAN",
                           (dir / "tmp").string(), "D:", kind};
  auto st = core::WriteLocalConfig(*server_, l);
  if (!st.ok()) throw std::runtime_error(st.error().message);
  // The paths are copied into server.local only after the file has been written, so a failed write
  // throws and leaves them unchanged.
  server_->local.LocalPath = l.local;
  server_->local.CentralPath = l.central;
  server_->local.DataPath = l.data;
}

void SiteFixture::make_site(const PgDatabase* pg, const std::string& extra_ini) {
  tools::SiteOptions o;
  o.root = dir.path();
  o.manager_password = "manager";
  o.extra_ini = extra_ini;
  if (pg) o.pg_conninfo = pg->conninfo();
  auto st = tools::create_site(o, server_->db.schema);
  if (!st.ok()) throw std::runtime_error("create_site: " + st.error().message);
  // Runs the steps in start-up order; the first failure throws and the remaining steps never run.
  for (auto step : {core::LoadInstallationSettings, core::LoadLocalConfig, core::InitVexra}) {
    auto r = step(*server_);
    if (!r.ok()) throw std::runtime_error("opening the site: " + r.error().message);
  }
}

bool SiteFixture::verbose_has(const std::string& part) const {
  for (const auto& line : host.verbose)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

std::string SiteFixture::daily_log() const {
  return read_file(core::daily_log_path(*server_, server_->now()));
}

}  // namespace vexra::testing
