// Logging on to a test mailbox whose dovecot user may have been made a moment ago.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailbox/account.h"
#include "platform/mailbox/store.h"
#include "platform/result.h"

namespace vexra::testing {

// Logs on, trying again for a few seconds while the server refuses the login: dovecot rereads
// its users file at most once a second.
Status logon_when_ready(platform::mailbox::Store& store, const std::string& password);

// The store of the named account, logged on as above.
Result<std::unique_ptr<platform::mailbox::Store>> open_logged_on(
    const std::vector<platform::mailbox::Account>& accounts, std::string_view profile,
    const std::string& password);

}  // namespace vexra::testing
