/*
 * Loads, for each type in kMailTypes, the working copy of that mailbox's settings.
 */
#include "store/start_services.h"

#include "store/server.h"
#include "store/mailbox_settings.h"

namespace vexra::store {

void StartServices(Server& server) {
  for (const char* type : kMailTypes) LoadMailSettings(server, *server.store.working_mailboxes.of(type), type);
}

}  // namespace vexra::store
