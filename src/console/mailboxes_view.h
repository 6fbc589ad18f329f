// The three mailbox views (SUBMISSIONS, TRACKING, INFORMATION): the console's editor copy of
// one mailbox in the settings grid; each change is stored at once and reaches the mail code at
// the next start. The password never leaves the server: the grid shows "****".
//   mailboxes.load     {mailbox}              -> {caption, rows: [{row, label, type, value}]}
//   mailboxes.save     {mailbox, row, value}  -> {row, value, saved}   row 1 profile, 2 address
//   mailboxes.password {mailbox}              -> {saved}  asks through the host's password dialog
#pragma once

#include "console/api.h"

namespace vexra::console {

void register_mailboxes_calls(ApiTable& table);

}  // namespace vexra::console
