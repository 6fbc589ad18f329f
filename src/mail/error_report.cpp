#include "mail/error_report.h"

#include "core/server.h"
#include "core/time_text.h"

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

Status SendErrorReport(core::Server& server, const std::string& to, const SendingMailbox& from,
                       const ErrorReport& report) {
  if (to.empty()) return ok_status();
  if (server.mail.sending_error_report) {
    return Error(Errc::busy, "An error report is already being mailed; this one is only logged");
  }
  ReportGuard guard(server.mail.sending_error_report);
  const std::string& org = server.installation.OrganisationName;
  ComposedMail mail;
  mail.recipient_name = to;
  mail.recipient_address = to;
  mail.subject = org + "-" + report.type;
  mail.body = org + "-" + report.description + "\n" + report.action + "\n" +
              core::long_stamp(report.time);
  mail.skip_spooler_wait = true;
  auto sent = SendCdoMessageToAnyone(server, from, mail);
  if (!sent) return sent.error();
  return ok_status();
}

}  // namespace vexra::mail
