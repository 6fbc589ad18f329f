// Document-system numbers drawn from the one row of COUNTERTBL in the system database.
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// The next number of a counter key (exact case): DNO ("D"), SCANDNO, CHANGEREQ, CHANGENOTE,
// TRANSID, MAILREF, ISSUENO (prefix from the server settings, trimmed), INTRANSID, INTRANS,
// TREE (no prefix). The counter is increased and stored in one transaction before the
// number is handed out, so concurrent callers (other processes too) never get the same
// number; a Null counter counts as 0. Errors (unknown key, no counter row, a failed write)
// give no number; each is written to ErrorLog.txt (source "Dv2KModule.GetNumber").
Result<std::string> GetNumber(Server& server, const std::string& counter_key);

}  // namespace vexra::docreg
