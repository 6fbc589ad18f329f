#include "store/start_services.h"

#include "store/server.h"
#include "core/status_log.h"
#include "store/mailbox_settings.h"

namespace vexra::store {

void StartServices(Server& server) {
  core::log_line(server, "Starting Services");
  for (const char* type : kMailTypes) LoadMailSettings(server, *server.store.working_mailboxes.of(type), type);
  if (server.store.start_gateway) {
    server.store.start_gateway(server);
  } else {
    server.host.set_status_cell(11, "Off");
    core::log_line(server, "StartServices:Linkra gateway not available, registration is off");
  }
}

}  // namespace vexra::store
