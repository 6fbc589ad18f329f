/*
 * Sends one error report mail and blocks a second report while one is under way. ReportGuard keeps
 * the server's sending_error_report flag set for the whole send and clears it on every return
 * path.
 */
#include "mail/error_report.h"

#include "mail/server.h"
#include "mail/send.h"

namespace vexra::mail {

namespace {

// Clears the in-progress mark however the report ends.
class ReportGuard {
 public:
  explicit ReportGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~ReportGuard() { flag_ = false; }
  ReportGuard(const ReportGuard&) = delete;
  ReportGuard& operator=(const ReportGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

Status SendErrorMail(Server& server, const store::ErrorMail& report) {
  if (report.to.empty()) return ok_status();
  // Otherwise a failure raised while a report is being sent could start another report, and that
  // one another.
  if (server.mail.sending_error_report) {
    return Error(Errc::busy, "An error report is already being mailed; this one is only logged");
  }
  ReportGuard guard(server.mail.sending_error_report);
  ComposedMail mail;
  mail.recipient_name = report.to;
  mail.recipient_address = report.to;
  mail.subject = report.subject;
  mail.body = report.body;
  mail.skip_spooler_wait = true;
  auto sent = SendToAnyoneUnlogged(server, sending_mailbox(server.store.working_mailboxes.INFORMATION), mail);
  if (!sent) return sent.error();
  return ok_status();
}

}  // namespace vexra::mail
