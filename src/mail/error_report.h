// The mail that reports one error-log entry to the ReportErrorsTo address. The error log
// composes it (store::ErrorMail); this sends it, for the error route (mail/error_log.h).
#pragma once

#include "platform/result.h"
#include "store/error_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Sends the mail from the working copy of the INFORMATION mailbox, in a session of its own.
// A failure is returned without a status line: the error log writes it, once. It is never
// mailed again: a report asked for while one is being sent is refused (Errc::busy) without
// a mail. An empty `to` sends nothing.
Status SendErrorMail(Server& server, const store::ErrorMail& mail);

}  // namespace vexra::mail
