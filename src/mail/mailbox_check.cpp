/*
 * Runs one mailbox check. run_mailbox_check refuses to start while another check is flagged.
 * Otherwise it builds an InboxCheck, holds the busy flag while the check runs, and writes the
 * closing error-log entry only once the flag is cleared. InboxCheck::run runs the start command
 * and logs on to the mode's mailbox, sending pending receipts in the filing modes. It then walks
 * an Inbox snapshot from newest to oldest through a ReadAhead, and always ends in finish, which
 * delivers and logs off. Each mail is classified, and check_action picks its handler, the bad-mail
 * forward, or nothing; the first abort reason ends the walk and becomes both the failure entry and
 * the Errc::mail status.
 */
#include "mail/mailbox_check.h"

#include <filesystem>
#include <optional>

#include "core/dialogs.h"
#include "core/file_routines.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/time_text.h"
#include "mail/classify.h"
#include "mail/handlers.h"
#include "mail/pending_receipts.h"
#include "mail/read_ahead.h"
#include "platform/mailbox/account.h"
#include "platform/mailbox/outgoing.h"
#include "platform/proc/process.h"
#include "platform/text/case.h"
#include "platform/text/escape.h"
#include "mail/error_log.h"

namespace vexra::mail {
namespace mb = platform::mailbox;
namespace text = platform::text;

namespace {

// kBusyText is both the description of the refused entry and the text of the Errc::busy error.
// kAborted is the action column of every failed or refused entry.
constexpr const char* kBusyText = "A previous In-Box Check is already in progress";
constexpr const char* kAborted = "InBox Check Aborted";

// The working copy a mode logs on with; nullptr: the default account.
const store::MailboxSettings* mailbox_of(Server& server, const std::string& mode) {
  auto& boxes = server.store.working_mailboxes;
  // An empty mode is the full check and shares the SUBMISSIONS mailbox. PLANNING and unknown modes
  // get nullptr, so logon falls back to the default account.
  if (mode == "SUBMISSION" || mode.empty()) return &boxes.SUBMISSIONS;
  if (mode == "TRACKING") return &boxes.TRACKING;
  if (mode == "INFO") return &boxes.INFORMATION;
  return nullptr;
}

const char* start_line(const std::string& mode) {
  if (mode == "SUBMISSION") return "Starting a check for Submissions";
  if (mode == "TRACKING") return "Starting a check for Tracking Requests";
  if (mode.empty()) return "Starting a full MailBox Check";
  // INFO, PLANNING and other modes log no starting line.
  return nullptr;
}

class InboxCheck {
 public:
  // key_ is upper-cased once, so every mode comparison in the class ignores case. mode_ keeps the
  // caller's spelling for the log lines and entries.
  InboxCheck(Server& server, const std::string& mode, const MailHandlers& handlers)
      : server_(server), handlers_(handlers), mode_(mode), key_(text::to_upper(mode)) {}

  void run() {
    core::log_line(server_, std::string("Checking MailBox with version ") + VEXRA_VERSION);
    if (const char* line = start_line(key_)) core::log_line(server_, line);
    run_start_command();
    server_.host.pump();
    if (logon()) {
      // Interrupted work is cleared and pending receipts are sent only in the modes that file
      // mail. This happens on the session just opened and before any mail is handled.
      if (key_.empty() || key_ == "SUBMISSION" || key_ == "PLANNING") {
        if (handlers_.clear_interrupted) handlers_.clear_interrupted(server_);
        send_pending_receipts(server_, *session_, handlers_.site_address);
      }
      walk();
    }
    finish();
  }

 private:
  void fail(const Error& e) { core::log_error_line(server_, "subCheckMailBox:" + mode_ + " - " + e.message); }

  // Ends the check early; the reason goes into the check's closing entry.
  void abort(std::string reason) {
    core::log_error_line(server_, "subCheckMailBox:" + mode_ + " - " + reason);
    // Only the first reason is kept for the closing entry; later aborts are still logged.
    if (!abort_reason_) abort_reason_ = std::move(reason);
  }

  void run_start_command() {
    // Every mode reads the start command from the SUBMISSIONS console mailbox.
    const std::string& line = server_.store.console_mailboxes.SUBMISSIONS.StartCommand;
    if (text::trim_blanks(line).empty()) return;
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
    // The line is split into an argument vector. Quoted words stay one argument, and ';' is passed
    // as a plain argument rather than separating commands.
    auto argv = platform::proc::split_command_line(line);
    // A line that cannot be split is logged and skipped, and the check goes on to logon.
    if (!argv.ok()) return fail(argv.error());
    platform::proc::Command cmd(std::move(*argv));
    cmd.deadline = kStartCommandLimit;
    // The host is pumped while the command runs, and the deadline ends the command after
    // kStartCommandLimit.
    cmd.pump = [this] { server_.host.pump(); };
    auto ran = server_.env.runner().run(cmd);
    if (!ran.ok()) fail(ran.error());
    server_.host.pump();
    // The three-second pause follows whether or not the command succeeded.
    core::WaitSeconds(server_.host, 3);
  }

  bool logon() {
    const store::MailboxSettings* box = mailbox_of(server_, key_);
    std::string profile, password;
    if (box && !box->EmailUserName.empty()) {
      profile = box->EmailUserName;
      password = box->EmailPassword;
    }
    // Named before the logon, so that the entry of a failed one says which account it tried.
    auto tried = mb::find_account(server_.installation.accounts, profile);
    account_ = tried ? tried->name : profile;
    auto s = MailSession::logon(server_, profile, password, MailSession::Use::with_store);
    if (!s.ok()) {
      abort("logon to \"" + (profile.empty() ? std::string("(default account)") : profile) +
            "\" failed: " + s.error().message);
      return false;
    }
    session_.emplace(std::move(*s));
    // A session without a message store cannot be walked, so the check aborts. session_ stays set,
    // so finish still logs the session off.
    if (!session_->store()) {
      abort("the session of \"" + session_->name() + "\" has no message store");
      return false;
    }
    account_ = session_->name();
    server_.host.pump();
    core::log_line(server_, "Logged in with profile " + account_);
    server_.host.pump();
    core::log_line(server_, "Opened Inbox :" + account_);
    core::log_line(server_, "Running Delivery :" + account_);
    // With RUNDELIVERY, delivery runs here before the walk and again in finish.
    if (server_.mail_client.RUNDELIVERY) session_->deliver_now();
    server_.host.pump();
    core::log_line(server_, "Just run Send/Receive ");
    return true;
  }

  void walk() {
    mb::Store& store = *session_->store();
    // The snapshot is taken once, so mail arriving during the walk waits for the next check.
    auto ids = store.inbox_snapshot();
    if (!ids.ok()) return abort("the Inbox of \"" + account_ + "\" could not be read: " + ids.error().message);
    if (ids->empty()) {
      core::log_line(server_, "No messages for " + account_);
      return;
    }
    core::log_line(server_, "There are " + std::to_string(ids->size()) + " items in the inbox");
    // Newest first; the snapshot's ids stay valid whatever the handlers move or delete.
    const int total = static_cast<int>(ids->size());
    // ProgressEnd resets the progress display on every return from walk, aborts included.
    struct ProgressEnd {
      platform::ui::Host& host;
      ~ProgressEnd() { host.set_progress(0, 0); }
    } progress_end{server_.host};
    // ReadAhead gets the ids reversed, so its index 0 is the newest mail. The loop counts i down
    // from the size, and take(size - i) maps it onto that order. With 4 mails, i = 4 reads index
    // 0, which is the last snapshot id.
    ReadAhead ahead(store, std::vector<mb::MessageId>(ids->rbegin(), ids->rend()), read_ahead_options());
    for (std::size_t i = ids->size(); i > 0; --i) {
      // The safe point is skipped for the first mail (i equal to the size) and runs before each
      // later one, so it never follows the last.
      if (i != ids->size() && handlers_.safe_point) handlers_.safe_point();
      // The progress counts up: with 4 mails, i = 4 shows 1 of 4 and i = 1 shows 4 of 4.
      server_.host.set_progress(total - static_cast<int>(i) + 1, total);
      core::log_line(server_, "Selecting mail item (" + std::to_string(i) + ")");
      auto message = ahead.take(ids->size() - i);
      if (!message.ok()) {
        const Errc c = message.error().code;
        // Mail, auth and lost-connection errors mean the store itself failed, so the walk stops.
        // Any other error skips only this mail.
        if (c == Errc::mail || c == Errc::auth || c == Errc::connection_lost) {
          return abort("the Inbox of \"" + account_ + "\" could not be walked: " + message.error().message);
        }
        fail(message.error());  // gone, or no readable mail: it stays where it is
        continue;
      }
      handle(*message);
    }
  }

  // Attachments are decoded ahead only where the check files submissions, which save them.
  std::filesystem::path staging() const {
    // A staging root is returned only in the full, SUBMISSION and PLANNING modes with a non-blank
    // TEMPDIR. Otherwise the path is empty.
    const bool files = key_.empty() || key_ == "SUBMISSION" || key_ == "PLANNING";
    const std::string temp(text::trim_blanks(server_.store.general.TEMPDIR));
    if (!files || temp.empty()) return {};
    return staging_root(temp);
  }

  ReadAheadOptions read_ahead_options() const {
    // With read-ahead switched off in the run's mail state, default-constructed options are passed
    // instead of default_read_ahead.
    return server_.mail.read_ahead ? default_read_ahead(staging()) : ReadAheadOptions{};
  }

  void handle(const mb::Message& message) {
    std::vector<std::string> names;
    for (const auto& a : message.attachments()) names.push_back(a.name());
    // The type is decided from the subject and the attachment names only.
    const std::string type = VexraReturnMailType(server_, message.subject(), names);
    core::log_line(server_, "Message is of type " + type);
    switch (check_action(key_, type)) {
      case CheckAction::submission:
        return file_mail(handlers_.submission, "submission", server_, *session_, message, account_);
      case CheckAction::planning:
        return file_mail(handlers_.planning, "planning", server_, *session_, message, account_);
      case CheckAction::tracking:
        return answer_tracking(handlers_, server_, *session_, message);
      case CheckAction::forward:
        return forward_unknown(message);
      // The mail stays in the Inbox untouched.
      case CheckAction::leave:
        return;
    }
  }

  // Mail of no recognised type goes to the bad-mail address; the original is deleted only
  // once the forward, which carries it whole, has gone out.
  void forward_unknown(const mb::Message& message) {
    const std::string& to = server_.store.general.BADEMAILSTO;
    // Without a bad-mail address nothing is tried or logged, and the mail stays in the Inbox.
    if (to.empty()) return;
    if (!subForwardMail(server_, *session_, message, to, to).ok()) {
      core::log_error_line(server_, "subCheckMailBox:" + mode_ + " - the mail " + message.id() +
                                        " was not forwarded and stays in the Inbox");
      return;
    }
    // If the removal fails it is logged, and the mail stays even though the forward went out.
    if (auto st = session_->store()->remove(message.id()); !st.ok()) fail(st.error());
  }

  void finish() {
    if (session_) {
      // finish also runs after a failed logon. With no session, only the spooler wait and the
      // completion line remain.
      if (server_.mail_client.RUNDELIVERY) session_->deliver_now();
      server_.host.pump();
      session_->logoff();
      server_.host.pump();
    }
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
    core::log_line(server_, "Completed MailBox check " + core::hhnnss(server_.now()));
    // The session's lifetime ends here, before record_end writes the entry.
    session_.reset();
  }

 public:
  const std::optional<std::string>& abort_reason() const { return abort_reason_; }

  // The closing entry, written after the busy flag is cleared.
  bool aborted() const { return abort_reason_.has_value(); }

  void record_end() {
    // account_ is empty only when logon never set it; the entry then says "(none)".
    const std::string account = account_.empty() ? "(none)" : account_;
    const std::string checked_on = "Checked on Profile " + mode_;
    if (abort_reason_) {
      subLogError(server_, "SUBCHECK", "InBox check of account " + account + " failed: " + *abort_reason_,
                         server_.now(), checked_on, kAborted);
    } else {
      // The text alone: the entries double as the history of check runs, read by other programs.
      subLogError(server_, "SUBCHECK", "Submission Check Complete", server_.now(), checked_on, "None");
    }
  }

 private:
  Server& server_;
  const MailHandlers& handlers_;
  std::string mode_;  // as given, for the log and the entries
  std::string key_;   // upper-cased, for the choices
  std::optional<MailSession> session_;
  std::string account_;
  std::optional<std::string> abort_reason_;
};

}  // namespace

// Unknown mail is tested before the mode, so it is forwarded in every mode, and INFO acts on
// nothing else. Planning mail is filed in SUBMISSION and PLANNING modes as well as in the full
// check.
CheckAction check_action(std::string_view mode, std::string_view mail_type) {
  const std::string m = text::to_upper(mode);
  const std::string t = text::to_upper(mail_type);
  const bool full = m.empty();
  if (t == kMailUnknown) return CheckAction::forward;
  if (t == kMailSubmission && (full || m == "SUBMISSION")) return CheckAction::submission;
  if (t == kMailPlanning && (full || m == "SUBMISSION" || m == "PLANNING")) return CheckAction::planning;
  if (t == kMailTracking && (full || m == "TRACKING")) return CheckAction::tracking;
  return CheckAction::leave;
}

// Errc::busy becomes refused. The only other error run_mailbox_check returns is Errc::mail, which
// becomes unreachable.
CheckOutcome subCheckMailBox(Server& server, const std::string& mode, const MailHandlers& handlers) {
  Status st = run_mailbox_check(server, mode, handlers);
  if (st.ok()) return CheckOutcome::checked;
  return st.error().code == Errc::busy ? CheckOutcome::refused : CheckOutcome::unreachable;
}

Status run_mailbox_check(Server& server, const std::string& mode, const MailHandlers& handlers) {
  // A refused check writes its entry with the caller's mode as the error type and "n/a" as the Sub
  // ID. It touches neither the flag nor the mailbox.
  if (server.run.check_in_progress) {
    subLogError(server, mode, kBusyText, server.now(), "n/a", kAborted);
    return Error(Errc::busy, kBusyText);
  }
  if (server.mail_client.CHECKSPOOLER) core::SpoolerWait(server);
  InboxCheck check(server, mode, handlers);
  {
    CheckInProgress busy(server);
    check.run();
  }
  check.record_end();
  if (const auto& reason = check.abort_reason()) return Error(Errc::mail, *reason);
  return ok_status();
}

// The guard holds a reference to the server's flag, so the Server must outlive it.
CheckInProgress::CheckInProgress(Server& server) : flag_(server.run.check_in_progress) { flag_ = true; }
CheckInProgress::~CheckInProgress() { flag_ = false; }

Status subForwardMail(const core::LogContext& ctx, MailSession& session, const mb::Message& message,
                      const std::string& name, const std::string& address) {
  // The name and subject pass through clean_header_value before they go into headers. The original
  // is attached as a whole message, not as its parts.
  mb::OutgoingMessage fw;
  fw.to(address, text::clean_header_value(name))
      .subject(text::clean_header_value("FW: " + message.subject()))
      .text(message.text())
      .attach_message(message);
  Status st = session.transport().send(fw);
  if (!st.ok()) core::log_failure(ctx, "subForwardMail", st.error());
  return st;
}

}  // namespace vexra::mail
