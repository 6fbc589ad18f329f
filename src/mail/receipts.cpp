#include "mail/receipts.h"

#include <filesystem>

#include "core/boxes.h"
#include "core/text_routines.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/time_text.h"
#include "mail/receipt_tokens.h"
#include "mail/send.h"
#include "mail/template_copies.h"
#include "mail/template_file.h"
#include "mail/template_tokens.h"
#include "platform/mailbox/address.h"
#include "platform/mailbox/smtp_reply.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"
#include "mail/error_log.h"
#include "store/installation_key.h"
#include "store/record_ids.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace text = platform::text;

namespace {

constexpr const char* kCrLf = "\r\n";
// Why a receipt was rightly not mailed; any other reason is a failure, sent again later
// unless it ends with kNotTriedAgain.
constexpr const char* kReceiptsOff = "receipts are switched off";
constexpr const char* kNoAddress = "no address for the applicant or the agent";
constexpr const char* kCutShort = "the run ended while it was being sent";
// Ends the reason of a failure that no later try can change: no valid address, or the
// recipient's address refused as wrong. Rows without it were all written to be sent again.
constexpr std::string_view kNotTriedAgain = " - not tried again";
// Follows the reason of a failure that a later check tries again; the stored reason then
// ends with how many tries have failed, so that only the first is reported.
constexpr std::string_view kTriedAgain = " - it will be tried again";
constexpr std::string_view kFailedTries = " (failed tries: ";

std::string failed_tries_note(int tries) {
  return tries > 0 ? std::string(kFailedTries) + std::to_string(tries) + ")" : std::string();
}

// The reason a RECLOG comment gives for its receipt not going out; nullopt when it went out.
std::optional<std::string> not_sent_reason(const std::string& comment) {
  const std::size_t mark = comment.rfind(kNotSentMark);
  if (mark == std::string::npos) return std::nullopt;
  return comment.substr(mark + std::string(kNotSentMark).size());
}

// Whether `reason` is a refusal that an earlier version marked for good on any 5xx answer
// ("... RCPT failed: 552 ...; the recipient was refused: 552 5.2.2 Mailbox full - not tried
// again") and that does not say the address is wrong: such a receipt is tried again.
bool refused_for_good_by_an_earlier_rule(std::string_view reason) {
  constexpr std::string_view kCurlSaid = "RCPT failed: ", kRefused = "; the recipient was refused: ";
  const std::size_t said = reason.find(kCurlSaid);
  if (said == std::string_view::npos) return false;
  const std::size_t refused = reason.find(kRefused, said);
  if (refused == std::string_view::npos) return false;
  std::string_view answer = reason.substr(refused + kRefused.size());
  if (!answer.ends_with(kNotTriedAgain)) return false;
  answer.remove_suffix(kNotTriedAgain.size());
  return !platform::mailbox::recipient_refused_for_good(answer);
}

// Why the recipient's address can take no mail, if it cannot.
std::optional<std::string> unusable_address(const std::string& address) {
  auto checked = platform::mailbox::normalise_address(core::CleanStr(address));
  if (checked.ok()) return std::nullopt;
  return checked.error().message;
}

// The filled receipt file; an error says why no receipt document can go out.
Result<fs::path> make_receipt_file(Server& server, const store::ReceiptRecord& rec,
                                   const fs::path& template_file) {
  const std::string central(text::trim_blanks(server.local.CentralPath));
  if (central.empty()) return Error(Errc::not_found, "no server folder for the RECEIPTS folder");
  const std::string name =
      rec.SUBID + "_" + rec.SubRecID + std::string(text::trim_blanks(server.store.templates.SUBRECTEMPLATE.TemplateFormat));
  if (!text::is_safe_name(name)) return Error(Errc::refused, "\"" + name + "\" is not a plain file name");
  const fs::path file = fs::path(central) / "RECEIPTS" / name;
  // Filled from the template and written once: no unfilled copy is written and read back.
  VEXRA_TRY(ready_for_template_copy(template_file, file));
  server.host.pump();
  auto html = subReadHTMLFile(template_file);
  if (!html.ok()) return html.error();
  UpdateRecHTMLString(server, *html, rec);
  VEXRA_TRY(subSaveHTMLFile(file, *html));
  return file;
}

// The installation's key, read once in the run: a receipt's Message-ID holds it.
Result<std::string> key_of_installation(Server& server) {
  auto& key = server.store.installation_key;
  if (key.empty()) {
    auto read = store::installation_key(server);
    if (!read) return read.error();
    key = *read;
  }
  return key;
}

void add_copy(ComposedMail& mail, const std::string& address) {
  mail.copy_names.push_back(address);
  mail.copy_addresses.push_back(address);
}

}  // namespace

std::string receipt_text(Server& server, const store::SubmissionRecord& r) {
  TokenValues v;
  v.set("SUBID", r.SubID)
      .set("BCID", r.BCREF)
      .set("SUBPPREF", r.PPREF)
      .set("PPREF", r.PPREF)
      .set("CREATEDATE", core::long_stamp(server.now()))
      .set("LGP-REF", r.LGPRef);
  set_site_address(v, r);
  return FillTextTokens(server.store.general.ReceiptText, v);
}

store::ReceiptRecord make_receipt_record(Server& server, const store::SubmissionRecord& r,
                                         const std::string& receipt_id) {
  store::ReceiptRecord rec;
  rec.SubRecID = receipt_id;
  rec.SubRecComment = server.installation.OrganisationName + kCrLf + receipt_text(server, r);
  rec.SubRecDate = r.MailDate;
  rec.LGPRef = r.LGPRef;
  const bool applicant = !r.MailAddress.empty();
  rec.RecTo = applicant ? r.MailFrom : r.AgentName;
  rec.RecEmail = applicant ? r.MailAddress : r.AgentEmail;
  rec.RecSubject = r.PPREF.empty() ? "Your Building Regulation application " + r.SubID + " Receipt"
                                   : "Your Planning Portal application " + r.PPREF + " Receipt";
  rec.SUBID = r.SubID;
  rec.PPREF = r.PPREF;
  rec.BCID = r.BCREF;
  rec.LocAdd1 = r.LocAdd1;
  rec.LocAdd2 = r.LocAdd2;
  rec.LocAdd3 = r.LocAdd3;
  rec.LocAdd4 = r.LocAdd4;
  rec.LocPostcode = r.LocPostcode;
  return rec;
}

ReceiptOutcome SendReceipt(Server& server, MailSession& session, store::SubmissionRecord& record) {
  auto id = store::GetRecID(server, "RECEIPT");
  if (!id.ok()) {  // GetRecID has logged it
    subLogError(server, "RECEIPT", "No receipt ID could be drawn: " + id.error().message, server.now(),
                       record.SubID, "Receipt Not Sent");
    return ReceiptOutcome::not_made;
  }
  record.ReceiptRef = *id;
  return deliver_receipt(server, session, record, *id);
}

bool receipt_awaits_sending(const std::string& comment, const std::string& address) {
  const auto reason = not_sent_reason(comment);
  if (!reason || *reason == kReceiptsOff || *reason == kNoAddress) return false;
  if (!reason->ends_with(kNotTriedAgain)) return true;
  // An address given up before white space around it was dropped is one now.
  if (reason->starts_with(platform::mailbox::kNotAnAddress) && !unusable_address(address)) return true;
  return refused_for_good_by_an_earlier_rule(*reason);
}

int failed_tries_of(const std::string& comment) {
  const auto reason = not_sent_reason(comment);
  if (!reason || *reason == kReceiptsOff || *reason == kNoAddress || *reason == kCutShort ||
      reason->ends_with(kNotTriedAgain)) {
    return 0;
  }
  const std::size_t note = reason->rfind(kFailedTries);
  if (note == std::string::npos || !reason->ends_with(')')) return 1;  // reported, by an earlier version
  const std::string digits = reason->substr(note + kFailedTries.size(), reason->size() - 1 - note - kFailedTries.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 1;
  return std::stoi(digits);
}

ReceiptOutcome deliver_receipt(Server& server, MailSession& session, const store::SubmissionRecord& record,
                               const std::string& receipt_id, int failed_tries) {
  // A failure of this receipt was reported already, saying it would be tried again.
  const bool reported = failed_tries > 0;
  const fs::path template_file = server.store.templates.SUBRECTEMPLATE.file();
  std::error_code ec;
  const bool has_template = !template_file.empty() && fs::is_regular_file(template_file, ec);
  if (!has_template && !reported) core::show_box(server.host, "Template for Receipt does not exist");
  core::log_line(server, record.SubID + ":Compiling Customer Receipt ");
  store::ReceiptRecord rec = make_receipt_record(server, record, receipt_id);

  std::optional<std::string> not_sent;
  bool failed = false, for_good = false;
  std::optional<Error> send_failure;
  Result<fs::path> file = Error(Errc::not_found, "no receipt template");
  if (has_template) {
    file = make_receipt_file(server, rec, template_file);
    if (!file.ok() && !reported) core::log_failure(server, "SendReceipt", file.error());
  }

  const auto& g = server.store.general;
  if (!has_template) {
    // Waits in RECLOG like any receipt that did not go out, until the template is back.
    not_sent = template_file.empty() ? std::string("no receipt template is set")
                                     : "the receipt template " + template_file.string() + " does not exist";
    failed = true;
  } else if (!g.SendReceipts) {
    not_sent = kReceiptsOff;
  } else if (rec.RecEmail.empty()) {
    not_sent = kNoAddress;
  } else if (auto unusable = unusable_address(rec.RecEmail)) {
    not_sent = std::move(unusable);
    failed = for_good = true;
  } else if (!file.ok()) {
    not_sent = "the receipt document could not be made: " + file.error().message;
    failed = true;
  } else if (auto key = key_of_installation(server); !key) {
    not_sent = "the installation's key for its Message-ID could not be read: " + key.error().message;
    failed = true;
  } else {
    ComposedMail mail;
    if (!g.ForwardReceiptsTo.empty()) add_copy(mail, g.ForwardReceiptsTo);
    if (!g.NOTIFY.empty()) {
      add_copy(mail, g.NOTIFY);
      core::log_line(server, record.SubID + ":Notifying " + g.NOTIFY);
    }
    mail.recipient_name = rec.RecTo;
    mail.recipient_address = rec.RecEmail;
    mail.subject = rec.RecSubject;
    mail.attachments = {file->string()};
    mail.body = rec.SubRecComment;
    mail.skip_spooler_wait = true;
    mail.once_key = "receipt " + receipt_id + " of " + record.SubID + " at " + *key;
    // Logged before it goes: a run cut short after the send must find the receipt, and send
    // it again under the same ID (the outbox keeps one) rather than make a second one.
    // Not sent when it cannot be logged: a receipt goes out only with its row.
    store::ReceiptRecord sending = rec;
    sending.SubRecComment += std::string(kCrLf) + kNotSentMark + kCutShort + failed_tries_note(failed_tries);
    if (!store::SaveReceiptLog(server, sending).ok()) return ReceiptOutcome::not_made;  // logged
    auto sent = SendInSessionUnlogged(server, session, mail);
    not_sent = not_mailed(sent);
    failed = not_sent.has_value();
    for_good = !sent.ok() && sent.error().code == Errc::rejected;
    if (!sent.ok()) send_failure = sent.error();
  }

  if (failed) {
    ++failed_tries;
    // Said in the comment, the line and the entry alike.
    *not_sent += for_good ? kNotTriedAgain : kTriedAgain;
    rec.SubRecComment += std::string(kCrLf) + kNotSentMark + *not_sent + (for_good ? "" : failed_tries_note(failed_tries));
  } else if (not_sent) {
    rec.SubRecComment += std::string(kCrLf) + kNotSentMark + *not_sent;
  }
  if (failed && reported && !for_good) {
    // Reported at its first failure: a later one is a line of the daily log, nothing more.
    if (send_failure) core::note_reach_failure(server, *send_failure);
    core::log_line(server,
                   "SendReceipt:" + record.SubID + " receipt " + rec.SubRecID + " not sent again" +
                       failed_tries_note(failed_tries) + " - " + *not_sent,
                   true);
  } else if (failed) {
    if (send_failure) core::log_failure(server, "SendCdoMessageInSession", *send_failure);
    core::log_error_line(server, "SendReceipt:" + record.SubID + " receipt not sent - " + *not_sent);
    subLogError(server, "RECEIPT", "Receipt " + rec.SubRecID + " not sent: " + *not_sent, server.now(),
                       record.SubID, "Receipt Not Sent");
  } else if (!not_sent && reported) {
    core::log_line(server,
                   record.SubID + ":Receipt " + rec.SubRecID + " sent after " + std::to_string(failed_tries) +
                       (failed_tries == 1 ? " failed try" : " failed tries"),
                   true);
  }
  // A mailed receipt whose row keeps the mark of its sending is sent again under its ID.
  const bool logged = store::SaveReceiptLog(server, rec).ok();  // logged when it fails
  if (not_sent) return logged ? ReceiptOutcome::not_mailed : ReceiptOutcome::not_made;
  return ReceiptOutcome::mailed;
}

bool SendWebsiteConfirmation(Server& server, const store::SubmissionRecord& record,
                             const std::vector<std::string>& lines, MailSession* session) {
  auto id = store::GetRecID(server, "WEBREC");
  const auto& g = server.store.general;
  if (!g.SendWebsiteReceipts) return false;
  core::log_line(server, record.SubID + ":Sending Website Receipt to " + g.ConfirmWebsiteEmail);

  store::WebReceiptRecord rec;
  rec.WebRecID = id.ok() ? *id : std::string();
  rec.WebRecDate = core::local_datetime(server.now());
  rec.WebRecTo = g.ConfirmWebsiteName;
  rec.WebRecEmail = g.ConfirmWebsiteEmail;
  rec.WebRecSubject = record.LGPRef;
  rec.SUBID = record.SubID;

  ComposedMail mail;
  if (!g.ForwardReceiptsTo.empty()) {
    core::log_line(server, record.SubID + ":Forward Website Receipt to " + g.ForwardReceiptsTo);
    add_copy(mail, g.ForwardReceiptsTo);
  }
  mail.body = server.installation.OrganisationName;
  for (const auto& line : lines) mail.body += kCrLf + line;
  core::log_line(server, record.SubID + ":About to Send Mail with Standard Mail Unit");
  server.host.pump();
  mail.recipient_name = rec.WebRecTo;
  mail.recipient_address = rec.WebRecEmail;
  mail.subject = record.LGPRef;
  mail.skip_spooler_wait = true;

  std::optional<std::string> not_sent;
  if (rec.WebRecEmail.empty()) {
    not_sent = "no website address is set";
  } else if (session) {
    not_sent = not_mailed(SendCdoMessageInSession(server, *session, mail));
  } else {
    const auto& info = server.store.working_mailboxes.INFORMATION;
    not_sent = not_mailed(SendCdoMessageToAnyone(server, sending_mailbox(info), mail));
  }

  if (not_sent) {
    core::log_error_line(server, "SendWebsiteConfirmation:" + record.SubID + " not sent - " + *not_sent);
    subLogError(server, "WEBRECEIPT", "Website confirmation not sent: " + *not_sent, server.now(),
                       record.SubID, "Website Receipt Not Sent");
  } else if (id.ok()) {
    ignore_failure(store::SaveWebReceiptLog(server, rec), "SaveWebReceiptLog has logged it");
  }
  core::log_line(server, record.SubID + ":Web Receipt Finished");
  return !not_sent;
}

}  // namespace vexra::mail
