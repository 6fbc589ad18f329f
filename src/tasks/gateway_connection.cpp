/*
 * Builds gateway settings from the installation values and holds the run's gateway client and
 * inbound listener in server.tasks.gateway. GetLinkra creates the client from the Env once, stamps
 * the program identity on it, and greets the back office on each call. The outcome of that
 * greeting sets blnLinkraOn and the status cell. start_inbound replaces any running listener.
 */
#include "tasks/gateway_connection.h"

#include "core/boxes.h"
#include "core/local_config.h"
#include "core/status_log.h"
#include "tasks/server.h"

namespace vexra::tasks {

namespace gw = platform::gateway;

gw::Settings gateway_settings(const core::Server& server) {
  const auto& i = server.installation;
  gw::Settings s;
  s.url = i.GatewayUrl;
  s.token = i.GatewayToken;
  s.timeout = std::chrono::seconds(i.GatewayTimeout);
  s.listen = i.GatewayListen;
  if (!i.GatewaySchemas.empty()) {
    std::filesystem::path folder(i.GatewaySchemas);
    // An absolute folder is used as given. A relative one, such as "schemas", becomes the local
    // configuration folder joined with "schemas".
    s.schema_folder = folder.is_absolute() ? folder : core::local_config_folder(server) / folder;
  }
  return s;
}

namespace {

// Errors: no back-office URL (Errc::not_found), a URL the Env's client cannot use.
Result<gw::Client*> env_client(core::Server& server) {
  const gw::Settings settings = gateway_settings(server);
  // An empty URL yields not_found, which GetLinkra treats as registration switched off, not as an
  // error.
  if (settings.url.empty()) return Error(Errc::not_found, "no back-office gateway is configured");
  return server.env.gateway(settings);
}

void own_identity(const core::LogContext& ctx, gw::Identity& id) {
  id.ProductName = core::Server::kProductName;
  id.CompanyName = "Korvane Ltd";
  id.EXEName = ctx.program_file.stem().string();
  id.LegalNotice = "Copyright Korvane Ltd";
  id.Revision = 88;
  id.Major = 2;
  id.Minor = 8;
}

}  // namespace

gw::Client* GetLinkra(Server& server) {
  GatewayState& g = server.tasks.gateway;
  // Each failure clears blnLinkraOn and shows "Off". A not_found error is logged as an ordinary
  // line. Any other error is logged as an error line, plus a box when the host is interactive.
  auto off = [&](const Error& why) -> gw::Client* {
    g.blnLinkraOn = false;
    server.host.set_status_cell(kGatewayStatusCell, "Off");
    if (why.code == Errc::not_found) {
      core::log_line(server, "GetLinkra:" + why.message + "; registration is off");
    } else {
      core::log_error_line(server, "GetLinkra:" + why.message);
      if (server.host.interactive()) core::show_box(server.host, "GetLinkra:" + why.message);
    }
    return nullptr;
  };
  // The client is created only when none is held. If creation fails, vxLinkra stays null and the
  // next call tries again.
  if (!g.vxLinkra) {
    auto made = env_client(server);
    if (!made) return off(made.error());
    g.vxLinkra = *made;
    own_identity(server, g.vxLinkra->identity);
  }
  auto name = g.vxLinkra->hello();
  if (!name) return off(name.error());
  g.blnLinkraOn = true;
  server.host.set_status_cell(kGatewayStatusCell, "On");
  core::log_line(server, "GetLinkra:back office " + *name + " answered at " + server.installation.GatewayUrl);
  return g.vxLinkra;
}

// Overwrites only the product, company, EXE name and major version. The other identity fields keep
// their earlier values.
void stamp_registration_identity(gw::Client& client) {
  client.identity.ProductName = "VexraServer";
  client.identity.CompanyName = "Korvane Ltd";
  client.identity.EXEName = "VexraServer";
  client.identity.Major = 6;
}

Status start_inbound(Server& server, gw::InboundHandler handler, gw::FaultHandler on_fault) {
  const gw::Settings settings = gateway_settings(server);
  if (settings.listen.empty()) return ok_status();
  // The old listener is stopped before the new one starts, so a failed start leaves no listener in
  // gateway.inbound.
  stop_inbound(server);
  auto listener = gw::Listener::start(settings.listen, settings.token, std::move(handler), std::move(on_fault));
  if (!listener) {
    core::log_failure(server, "Linkra listener", listener.error());
    return listener.error();
  }
  core::log_line(server, "Linkra listener on " + settings.listen + " (port " + std::to_string((*listener)->port()) + ")");
  server.tasks.gateway.inbound = std::move(*listener);
  return ok_status();
}

void stop_inbound(Server& server) {
  auto& inbound = server.tasks.gateway.inbound;
  if (!inbound) return;
  inbound->stop();
  inbound.reset();
}

}  // namespace vexra::tasks
