// Mail state held for the run (mailbox check in progress, accounts, ...).
#pragma once

namespace vexra::mail {

struct MailState {};

}  // namespace vexra::mail
