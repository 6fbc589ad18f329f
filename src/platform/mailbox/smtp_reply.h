// What a mail server's answer to a recipient (RCPT) means for later tries.
#pragma once

#include <string_view>

namespace vexra::platform::mailbox {

// Whether `answer` ("550 5.1.1 No such mailbox") says that the recipient's address itself is
// wrong, so that no later try can deliver to it: an enhanced status code 5.1.1 (no such
// mailbox), 5.1.2 (no such domain), 5.1.3 (bad address), 5.1.6 (moved) or 5.1.10 (null MX),
// or, from a server that gives no enhanced code, 550, 551 or 553. Every other answer (552,
// 554, any other enhanced code, every 4xx) is a refusal for now: the mailbox full, a relay
// setting of the sending side, a server busy.
bool recipient_refused_for_good(std::string_view answer);

}  // namespace vexra::platform::mailbox
