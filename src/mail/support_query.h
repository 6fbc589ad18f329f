// The operator's free-text question to the support desk (manual mode).
#pragma once

#include <string>

#include "mail/send.h"
#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Asks "Enter Details of your support query" (at most 255 characters, key filter on) and
// mails the answer with the product name and version to SupportMailAddress, sent with the
// signed-in user's mail profile and password. A cancelled or empty answer sends nothing
// (Delivery::none); a failed send is returned (the sender has logged it).
Result<mail::Delivery> SendSupportQuery(Server& server);

}  // namespace vexra::mail
