/*
 * Builds and sends the configuration-check mail to support. subCreateSupportEmail refuses to start
 * while a mailbox check is in progress; otherwise SupportMail runs the SUBMISSIONS start command,
 * then logs on to that mailbox with its store and logs the state of the inbox. It then gathers
 * attachments in a scratch folder named after the process ID: masked copies of MAILCLIENT.INI and
 * the local config, the day's log as it is, and a general-settings report. It sends them through
 * SendCdoMessageNow and logs off. general_settings_report and mask_passwords are the text builders
 * it uses.
 */
#include "mail/support_mail.h"

#include <unistd.h>

#include <sstream>

#include "core/dialogs.h"
#include "core/file_routines.h"
#include "core/local_config.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "mail/mailbox_check.h"
#include "mail/send.h"
#include "mail/send_session.h"
#include "mail/server.h"
#include "platform/files/atomic_file.h"
#include "platform/text/case.h"
#include "platform/text/read_file.h"
#include "mail/error_log.h"

namespace fs = std::filesystem;

namespace vexra::mail {

namespace {

// Prefix of every failure line this file writes.
constexpr const char* kWhere = "subCreateSupportEmail";
constexpr const char* kCrLf = "\r\n";

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  // Removal errors go into ec, so a failing cleanup never throws from the destructor. In send(),
  // the folder lives until send() returns, so the attachments still exist while the mail is built.
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string yes_no(bool b) { return b ? "True" : "False"; }

// Matching ignores case and looks anywhere in the key. For example "EmailPwd" becomes "EMAILPWD",
// which contains "PWD", so its value is masked.
bool names_password(std::string_view key) {
  const std::string k = platform::text::to_upper(key);
  return k.find("PASSWORD") != std::string::npos || k.find("PWD") != std::string::npos;
}

class SupportMail {
 public:
  SupportMail(mail::Server& server, const std::string& to_name, const std::string& to_address, const std::string& body)
      : server_(server), to_name_(to_name), to_address_(to_address), body_(body) {}

  void run() {
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
    // Held for the rest of run, which covers the start command and the send.
    mail::CheckInProgress busy(server_);
    core::log_line(server_, "Checking MailBox");
    run_start_command();
    server_.host.pump();
    send();
    core::log_line(server_, "Completed MailBox check " + core::hhnnss(server_.now()));
  }

 private:
  void run_start_command() {
    const std::string& command = server_.mail_client.SUBINIT;
    // A command of only blanks counts as none.
    if (std::string(platform::text::trim_blanks(command)).empty()) return;
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
    if (Status st = core::RunAndWait(server_.host, server_.env.runner(), command); !st.ok())
      core::log_failure(server_, kWhere, st.error());
    server_.host.pump();
    core::WaitSeconds(server_.host, 3);
  }

  void send() {
    // The support mail goes out through the SUBMISSIONS working mailbox's profile and password,
    // and its store is opened too.
    const auto& box = server_.store.working_mailboxes.SUBMISSIONS;
    auto session = mail::MailSession::logon(server_, box.EmailUserName, box.EmailPassword,
                                            mail::MailSession::Use::with_store);
    // A failed logon is logged and nothing is sent.
    if (!session) return core::log_failure(server_, kWhere, session.error());
    const std::string name = session->name();
    core::log_line(server_, "Logged in with profile " + name);
    server_.host.pump();
    core::log_line(server_, "Opened Inbox :" + name);
    core::log_line(server_, "Running Delivery :" + name);
    if (server_.mail_client.RUNDELIVERY) session->deliver_now();
    core::log_line(server_, "Just run Send/Receive ");
    // The store check only writes log lines. Whatever the inbox holds, the support mail is still
    // sent.
    if (!session->store()) {
      core::log_error_line(server_, std::string(kWhere) + ":the session of " + name + " has no message store");
    } else if (auto inbox = session->store()->inbox_snapshot(); !inbox) {
      core::log_failure(server_, kWhere, inbox.error());
    } else if (!inbox->empty()) {
      core::log_line(server_, "There are " + std::to_string(inbox->size()) + " in the inbox");
    } else {
      core::log_line(server_, "No messages for " + name);
    }

    std::error_code ec;
    const std::string& temp = server_.store.general.TEMPDIR;
    const fs::path temp_root = temp.empty() ? fs::temp_directory_path(ec) : fs::path(temp);
    // The process ID keeps two servers' scratch folders apart under the same temporary folder.
    ScratchFolder scratch(temp_root / ("VEXRA-SUPPORT-" + std::to_string(::getpid())));
    fs::create_directories(scratch.path(), ec);
    if (ec) {
      // The session is logged off before the early return, as at the end of a normal send.
      session->logoff();
      return core::log_error_line(server_, std::string(kWhere) + ":cannot make " + scratch.path().string() + ": " +
                                               ec.message());
    }
    std::vector<std::string> attachments;
    // Configuration files go out only as masked copies, so their password values never leave in
    // the mail.
    attach_masked(fs::path(server_.local.LocalPath) / "MAILCLIENT.INI", scratch.path(), attachments);
    attach_masked(core::local_config_file(server_), scratch.path(), attachments);
    const fs::path log = core::daily_log_path(server_, server_.now());
    // The day's log is attached as it is, unmasked, and only when it exists.
    if (core::fnFileExists(log)) attachments.push_back(log.string());
    const fs::path report = scratch.path() / "GenSetReport.txt";
    // A failed report is logged and left out; the mail still goes with the other attachments.
    if (Status st = platform::files::write_file_atomic(report, general_settings_report(server_, VEXRA_VERSION));
        !st.ok()) {
      core::log_failure(server_, kWhere, st.error());
    } else {
      attachments.push_back(report.string());
    }
    const std::string subject =
        server_.installation.OrganisationName + " Config Check -" + core::GetComputerNameStr();
    (void)mail::SendCdoMessageNow(server_, *session, to_name_, to_address_, subject, body_, attachments);
    if (server_.mail_client.RUNDELIVERY) session->deliver_now();
    server_.host.pump();
    session->logoff();
    server_.host.pump();
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
  }

  // A copy of a configuration file with its passwords masked, when the file exists.
  void attach_masked(const fs::path& file, const fs::path& folder, std::vector<std::string>& attachments) {
    if (!core::fnFileExists(file)) return;
    // An unreadable file is logged and left out. The other attachments and the send go on.
    auto text = platform::text::read_file_bytes(file, 1024 * 1024);
    if (!text) return core::log_failure(server_, kWhere, text.error());
    const fs::path copy = folder / file.filename();
    if (Status st = platform::files::write_file_atomic(copy, mask_passwords(*text)); !st.ok()) {
      return core::log_failure(server_, kWhere, st.error());
    }
    attachments.push_back(copy.string());
  }

  mail::Server& server_;
  std::string to_name_, to_address_, body_;
};

}  // namespace

// Each entry becomes one quoted line ending in CRLF. For example SendReceipts set gives "\"Send
// Receipts=True\"" followed by CRLF. App Version always shows VEXRA_VERSION, while mail_version
// fills the last line.
std::string general_settings_report(const mail::Server& server, const std::string& mail_version) {
  const auto& g = server.store.general;
  const std::pair<const char*, std::string> lines[] = {
      {"Log for=", server.installation.OrganisationName},
      {"App Version=", VEXRA_VERSION},
      {"Approve Text=", g.ApproveText},
      {"Attach File Has Desc=", yes_no(g.ATTACHFILEHASDESC)},
      {"Attach File Name=", g.ATTACHFILENAME},
      {"Auto Temp Delete=", yes_no(g.AutoTempDelete)},
      {"Bad Emails To=", g.BADEMAILSTO},
      {"Confirm Website Email=", g.ConfirmWebsiteEmail},
      {"Confirm Website Name=", g.ConfirmWebsiteName},
      {"Default Project=", g.DEFAULTPROJECT},
      {"DV Sub ID Field=", g.DvSubIDField},
      {"Sub Table=", g.VEXRASUBTABLE},
      {"Truncate file names=", yes_no(g.FileNamesTruncated)},
      {"Forward Receipts to=", g.ForwardReceiptsTo},
      {"Overdue Text=", g.OverdueText},
      {"Payment Text=", g.PaymentText},
      {"Prompt Enabled=", yes_no(g.PromptEnabled)},
      {"Prompt Text=", g.PromptText},
      {"Receipt Text=", g.ReceiptText},
      {"Register in DV=", yes_no(g.RegisterInDocvane)},
      {"Reject Text=", g.RejectText},
      {"Report Errors To=", g.ReportErrorsTo},
      {"Send Receipts=", yes_no(g.SendReceipts)},
      {"Send Results=", yes_no(g.SendResults)},
      {"Send Website Receipts=", yes_no(g.SendWebsiteReceipts)},
      {"Send Website Results=", yes_no(g.SendWebSiteResults)},
      {"Dv BOS ID Field=", g.DvBcIDField},
      {"Notify emails to=", g.NOTIFY},
      {"Submission file has desc line=", yes_no(g.SUBFILEHASDESC)},
      {"Sub from definition=", g.SubFrom},
      {"Sub from email def=", g.SubFromEmail},
      {"Submission file=", g.SUBMISSIONFILE},
      {"Subs Root Path=", g.SUBSROOTDIR},
      {"Temp Path=", g.TEMPDIR},
      {"Track Text=", g.TrackText},
      {"CDO Version=", mail_version},
  };
  std::string out;
  for (const auto& [label, value] : lines) out += "\"" + std::string(label) + value + "\"" + kCrLf;
  return out;
}

// Works line by line and keeps each line's ending: a line read with a trailing CR is written back
// with CRLF, any other with LF, including a last line that had none. The key is the text before
// the first '='. For example "SmtpPassword=abc" followed by CR becomes "SmtpPassword=****"
// followed by CRLF. Empty text gives empty text.
std::string mask_passwords(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    std::size_t eq = line.find('=');
    if (eq != std::string::npos && names_password(std::string_view(line).substr(0, eq))) {
      line = line.substr(0, eq + 1) + "****";
    }
    out += line + (cr ? "\r\n" : "\n");
  }
  return out;
}

void subCreateSupportEmail(mail::Server& server, const std::string& to_name, const std::string& to_address,
                           const std::string& body) {
  // A second check started while one runs is refused, and the refusal is recorded through
  // subLogError with "Mailbox Check Aborted".
  if (server.run.check_in_progress) {
    subLogError(server, "Config Check", "A mailbox Check is already in progress", server.now(), "n/a",
                       "Mailbox Check Aborted");
    return;
  }
  SupportMail(server, to_name, to_address, body).run();
}

}  // namespace vexra::mail
