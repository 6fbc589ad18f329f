/*
 * Sends one submission's result mail and records what happened. SendResult builds a ResultMail,
 * whose run loads the submission log row and reads the result word. For an approval or rejection,
 * compose_decision fills the configured text and a copy of the result template (through
 * BuildHTMLDoc) before the mail goes out from the INFORMATION mailbox. After sending, the template
 * copy is discarded unless delivery was internal, the website may be told, the submission row may
 * be saved, and a result log row is written whether or not the mail went out. BuildHTMLDoc builds
 * a tracking table from the document register and its workflow states, then rewrites the HTML file
 * in place.
 */
#include "tasks/result_mail.h"

#include "core/file_routines.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/register_read.h"
#include "mail/addresses.h"
#include "mail/lookups.h"
#include "mail/mail_identity.h"
#include "mail/receipt_tokens.h"
#include "mail/receipts.h"
#include "mail/send.h"
#include "mail/server.h"
#include "mail/template_copies.h"
#include "mail/template_file.h"
#include "mail/tracking_table.h"
#include "platform/text/case.h"
#include "mail/error_log.h"
#include "store/receipt_logs.h"
#include "store/record_ids.h"
#include "store/result_log.h"

namespace vexra::tasks {

namespace {

constexpr const char* kCrLf = "\r\n";
// The website's status text serves as the body of the website mail. Once the website was told, it
// also replaces the mail text as the result log comment.
constexpr const char* kWebsiteStatus = "StatusID=4";

// Why a mail did not reach its recipient; an internal message counts as delivered.
std::optional<std::string> not_delivered(const Result<mail::Delivery>& sent) {
  // A failed send gives its error message as the reason.
  if (!sent.ok()) return sent.error().message;
  // Only Delivery::none counts as undelivered among successful sends; every other delivery,
  // internal included, gives nullopt.
  if (*sent == mail::Delivery::none) return std::string("the recipient takes no mail");
  return std::nullopt;
}

// Holds the state of one result mail for a single run(): the loaded submission record, the
// approval and rejection flags from the result word, and the text, subject, type code, attachments
// and template copy. compose_decision fills these, and run, tell_website and log_result read them.
class ResultMail {
 public:
  ResultMail(mail::Server& server, const std::string& sub_id, const std::string& result)
      : server_(server), sub_id_(sub_id), result_(result) {}

  // Returns true only when the result mail was delivered. A refusal (unknown SubID or result word)
  // also returns false, through refuse, so a task that calls this keeps its row.
  bool run() {
    core::log_line(server_, "Sending Result Mail for " + sub_id_);
    std::string id = sub_id_, no_bc;
    Status loaded = store::LoadSubLog(server_, id, record_, no_bc);  // logs failures other than none found
    // A load that reports success but leaves SubID blank is treated like an unknown submission.
    if (!loaded.ok() || platform::text::trim_blanks(record_.SubID).empty()) {
      core::log_line(server_, "ERR:Task relating to unknown SubID " + sub_id_);
      return refuse("no submission " + sub_id_ + " is logged");
    }
    // The word is trimmed and upper-cased, so " approved " and "Approved" both select approval;
    // any other word is refused below.
    const std::string kind = platform::text::to_upper(platform::text::trim_blanks(result_));
    approval_ = kind == "APPROVED";
    rejection_ = kind == "REJECTED";
    if (!approval_ && !rejection_ && kind != "DELETED") return refuse("the result \"" + result_ + "\" is not known");

    const std::string& org = server_.installation.OrganisationName;
    if (approval_ || rejection_) {
      compose_decision(org);
    } else {
      // A deletion gets only this subject: no text, no attachment and no type code, and the
      // approval flag keeps its loaded value.
      subject_ = "Application manually Deleted" + record_.SubID;
    }

    mail::ComposedMail m;
    m.recipient_name = record_.MailFrom;
    m.recipient_address = record_.MailAddress;
    m.subject = subject_;
    m.attachment_kind = "EMAIL";
    m.attachments = attachments_;
    // The organisation name heads the body. For a deletion text_ is empty, so the body is just
    // that name and a line break.
    m.body = org + kCrLf + text_;
    const auto sent = mail::SendCdoMessageToAnyone(server_, from(), m);
    // An internal message names the document by its path: it must stay for its reader.
    if (!sent.ok() || *sent != mail::Delivery::internal) mail::discard_template_copy(server_, copy_);
    // not_sent holds the reason when the mail was not delivered. It drives the comment suffix,
    // both error entries and the return value below.
    const auto not_sent = not_delivered(sent);

    // The logged comment is the mail text, unless the website was told, in which case it becomes
    // the status string.
    std::string comment = text_;
    // tell_website runs only when website results are switched on, and only its success marks the
    // submission complete.
    if (server_.store.general.SendWebSiteResults && tell_website(org)) {
      comment = kWebsiteStatus;
      record_.SubComplete = true;
    }
    // A deletion saves the row only when SubComplete is true, either set just above or already
    // true in the loaded row.
    if (approval_ || rejection_ || record_.SubComplete) {
      (void)store::subSaveSubLog(server_, record_);  // logs its own failure
    }

    core::log_line(server_, "Logging Result for " + record_.SubID);
    // The not-sent mark and reason go on a new line after the comment, so the log keeps both the
    // text and the reason.
    if (not_sent) comment += std::string(kCrLf) + mail::kNotSentMark + *not_sent;
    log_result(comment);
    if (not_sent) {
      core::log_error_line(server_, "SendResult:(" + sub_id_ + ")the result mail was not sent - " + *not_sent);
      mail::subLogError(server_, "RESULT", "Result mail not sent: " + *not_sent, server_.now(), record_.SubID,
                         "Result Not Sent");
    }
    return !not_sent;
  }

 private:
  // Every mail here, to the applicant or to the website, goes from the INFORMATION working
  // mailbox.
  mail::SendingMailbox from() const { return mail::sending_mailbox(server_.store.working_mailboxes.INFORMATION); }

  // Fills text_, subject_ and type_ for an approval or rejection, stores the decision on the
  // record, and makes the filled template copy that becomes the mail's only attachment.
  void compose_decision(const std::string& org) {
    const auto& g = server_.store.general;
    text_ = approval_ ? g.ApproveText : g.RejectText;
    mail::ReplaceText(text_, "[SUBID]", record_.SubID);
    // [CREATEDATE] gets the time of sending, not the submission's own date.
    mail::ReplaceText(text_, "[CREATEDATE]", core::long_stamp(server_.now()));
    // This changes record_ only; it reaches the database when run saves the row.
    record_.SubApproved = approval_;
    core::log_line(server_, (approval_ ? "Approval of " : "Rejection of ") + record_.SubID);
    subject_ = org + (approval_ ? " - Approval of " : " - Rejection of ") + record_.SubID;
    // The two-letter code goes into the result log's TYPE; deletions leave it empty.
    type_ = approval_ ? "AP" : "RE";

    // The copy's status and path stay in copy_, so run can discard the copy after sending.
    copy_ = mail::CreateResultBlank(server_, record_, approval_ ? "APPROVED" : "REJECTED");
    if (!copy_.copied.ok()) {
      // The mail still goes out, without its document.
      core::log_failure(server_, "SendResult:(" + sub_id_ + ")", copy_.copied.error());
      return;
    }
    // The document is filled in place. BuildHTMLDoc logs its own failures and returns nothing, so
    // the existence check below decides whether anything is attached.
    BuildHTMLDoc(server_, record_, copy_.path, "RESULT");
    if (rejection_) core::log_line(server_, "Attaching file " + copy_.path.string());
    if (core::fnFileExists(copy_.path)) attachments_.push_back(copy_.path.string());
  }

  // The website's status mail; true when it went out (its WEBRECEIPT row is then written).
  bool tell_website(const std::string& org) {
    const auto& g = server_.store.general;
    mail::ComposedMail m;
    m.recipient_name = g.ConfirmWebsiteName;
    m.recipient_address = g.ConfirmWebsiteEmail;
    // The website mail uses the submission's LGPRef as its subject.
    m.subject = record_.LGPRef;
    m.attachment_kind = "EMAIL";
    m.body = org + kCrLf + kWebsiteStatus;
    if (auto not_sent = not_delivered(mail::SendCdoMessageToAnyone(server_, from(), m))) {
      core::log_error_line(server_, "SendResult:(" + sub_id_ + ")the website was not told - " + *not_sent);
      return false;
    }
    // The receipt row needs both a delivered mail and a WEBREC record ID. Without an ID no row is
    // written, yet the method still returns true and the submission is marked complete.
    auto id = store::GetRecID(server_, "WEBREC");
    if (id) {
      store::WebReceiptRecord row;
      row.WebRecID = *id;
      row.WebRecDate = core::local_datetime(server_.now());
      row.WebRecTo = g.ConfirmWebsiteName;
      row.WebRecEmail = g.ConfirmWebsiteEmail;
      mail::fnFormatMailAddress(server_, server_.mail_client.INTERNETMAIL, server_.mail_client.SMTP,
                                g.ConfirmWebsiteEmail, row.WebRecEmail, " Send Result");
      row.WebRecSubject = kWebsiteStatus;
      row.SUBID = record_.SubID;
      (void)store::SaveWebReceiptLog(server_, row);  // logs its own failure
    }
    return true;
  }

  // Writes one RESULT row. When no record ID can be had, the row is skipped and run is not told.
  void log_result(const std::string& comment) {
    auto id = store::GetRecID(server_, "RESULT");
    if (!id) return;  // logged by GetRecID
    store::ResultRecord row;
    row.ResultID = *id;
    row.ResultTo = record_.MailFrom;
    row.ResultEmail = record_.MailAddress;
    row.ResultSubject = subject_;
    row.ResultDate = core::local_datetime(server_.now());
    row.ResultComment = comment;
    row.SUBID = record_.SubID;
    row.TYPE = type_;
    (void)store::SaveResultLog(server_, row);  // logs its own failure
  }

  // Records the refusal both as an error line and in the error log under the raw sub_id_, since no
  // record was loaded. It returns false, so nothing is mailed and the caller sees a failure.
  bool refuse(const std::string& reason) {
    core::log_error_line(server_, "SendResult:(" + sub_id_ + ")" + reason + ": nothing is mailed");
    mail::subLogError(server_, "RESULT", "Result not sent: " + reason, server_.now(), sub_id_, "Result Not Sent");
    return false;
  }

  mail::Server& server_;
  std::string sub_id_, result_;
  store::SubmissionRecord record_;
  // Both are false for a deletion; otherwise exactly one is true.
  bool approval_ = false, rejection_ = false;
  std::string text_, subject_, type_;
  std::vector<std::string> attachments_;
  // Stays default until compose_decision fills it. run passes it to discard_template_copy after
  // every send that was not delivered internally, deletions included.
  mail::TemplateCopy copy_;
};

}  // namespace

bool SendResult(mail::Server& server, const std::string& sub_id, const std::string& result) {
  // A fresh ResultMail per call, so no state carries over from one result to the next.
  return ResultMail(server, sub_id, result).run();
}

void BuildHTMLDoc(mail::Server& server, const store::SubmissionRecord& submission, const std::filesystem::path& path,
                  const std::string& kind) {
  constexpr const char* kWhere = "BuildHTMLDoc";
  core::log_line(server, "Building HTML Document " + submission.SubID);
  // Only RESULT and TRACKING documents get a tracking table and token replacement.
  const bool fill = kind == "RESULT" || kind == "TRACKING";
  std::string table;
  if (fill) {
    auto entry = mail::FindDVEntry(server, submission);  // logs its failure
    // No register entry, no document or no workflow simply leaves table empty; the file is still
    // read and written back.
    if (entry && entry->found()) {
      docreg::DocumentRecord doc;
      std::string key = entry->DBSOURCE;
      // key is passed in for the register read and then reused for the workflow lookup.
      auto found = docreg::ReadRdb(server, entry->DWGNO, entry->SHEETNO, key, doc);
      // A read error is logged, while a read that found nothing leaves the table empty without a
      // log line.
      if (!found) {
        core::log_failure(server, kWhere, found.error());
      } else if (*found) {
        auto states = mail::document_workflow_states(server, doc, key);
        if (!states) core::log_failure(server, kWhere, states.error());
        else if (*states) table = mail::CreateTrackingTableText(server, **states);
      }
    }
  }
  // This check comes after the lookups, so they run even when there is no file to fill.
  if (!core::fnFileExists(path)) {
    return core::log_error_line(server, std::string(kWhere) + ":there is no document " + path.string() + " to fill");
  }
  auto html = mail::subReadHTMLFile(path);
  if (!html) return core::log_failure(server, kWhere, html.error());
  // For any other kind the HTML is read and saved back unchanged.
  if (fill) mail::UpdateTrackHTMLString(server, *html, submission, table);
  if (Status st = mail::subSaveHTMLFile(path, *html); !st.ok()) core::log_failure(server, kWhere, st.error());
}

}  // namespace vexra::tasks
