// The default mail profile and the operator's manual Send/Receive.
#pragma once

#include <string>

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Send/Receive over the working copies of the SUBMISSIONS, TRACKING and INFORMATION
// mailboxes (in that order) when all_profiles is set, else over the default account alone. Each visited mailbox is logged
// on with its profile and password (checked against its store); a mailbox without a profile
// uses the default account and ends the run. A failed logon is logged as an error line
// "subRunSpooler:" and the run goes on with the next mailbox. Delivery and the spooler wait
// have nothing to do here; the box "Finished Send/Receive" closes every run.
// Returns the number of mailboxes that logged on.
int subRunSpooler(Server& server, bool all_profiles);

}  // namespace vexra::mail
