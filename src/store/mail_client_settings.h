// The mail-client settings file MAILCLIENT.INI (local folder).
#pragma once

#include "core/mail_client_settings.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

using core::MailClientSettings;


// Fills server.mail_client (and the start commands of the console's mailbox copies) from
// MAILCLIENT.INI; failures are logged and the loader goes on.
void LoadMailClientSettings(Server& server);

}  // namespace vexra::store
