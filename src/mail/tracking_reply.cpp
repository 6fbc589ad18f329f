/*
 * Answers a tracking request mail. The subject tag is resolved to a Sub ID and the request is
 * logged. Next, the submission's register entry and workflow states are read, and a filled
 * tracking document is mailed back to the submission's address. TrackingRequest holds the server,
 * the session and the message for one request: run wraps answer, and answer walks the look-ups and
 * hands over to reply, which makes, fills, sends and discards the document. Each path that cannot
 * answer returns unanswered, and seen_before_ keeps a request already in TRACKINGLOG from adding a
 * further error row.
 */
#include "mail/tracking_reply.h"

#include <optional>

#include "core/dialogs.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "docreg/register_read.h"
#include "docreg/workflow_tables.h"
#include "mail/lookups.h"
#include "mail/addresses.h"
#include "mail/classify.h"
#include "mail/receipt_tokens.h"
#include "mail/send.h"
#include "mail/template_copies.h"
#include "mail/template_file.h"
#include "mail/template_tokens.h"
#include "mail/tracking_table.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "core/time_text.h"
#include "platform/text/escape.h"
#include "mail/error_log.h"
#include "store/mail_logs.h"
#include "store/record_ids.h"
#include "store/submission_log.h"

namespace vexra::mail {

using platform::text::trim_blanks;
namespace db = platform::db;
namespace mb = platform::mailbox;

namespace {

constexpr const char* kWhere = "subActionTracking";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kNotInRegister = "Tracking request made for submission not in Docvane";
constexpr const char* kUnknownTag = "Tracking request made for an unknown submission";
constexpr const char* kNoWorkflow = "No workflow has been started for this submission yet.";

class TrackingRequest {
 public:
  TrackingRequest(Server& server, MailSession& session, const mb::Message& message)
      : server_(server), session_(session), message_(message) {}

  // After answering, the host is pumped and, when CHECKSPOOLER is set, the spooler is waited on,
  // whatever the outcome.
  TrackingOutcome run() {
    core::log_line(server_, "Performing Tracking operation");
    const TrackingOutcome outcome = answer();
    core::log_line(server_, "Completed Tracking Operation " + core::hhnnss(server_.now()));
    server_.host.pump();
    if (server_.mail_client.CHECKSPOOLER) core::SpoolerWait(server_);
    return outcome;
  }

 private:
  TrackingOutcome answer() {
    // Tested as the classification tests it, so that every mail it calls a request is one.
    const std::string subject(trim_blanks(message_.subject()));
    // A subject must start with "{" and hold a "}" somewhere; otherwise the mail is no request,
    // and no TRACKINGLOG or error row is written.
    if (subject.empty() || subject.front() != '{' || subject.find('}') == std::string::npos) {
      core::log_line(server_, "The subject holds no tag: the request is left in the Inbox");
      return TrackingOutcome::not_a_request;
    }
    const std::string tag = ResolveSubject(subject);
    core::log_line(server_, "Original Subject was " + tag);

    auto sub_id = mail::FindSubIDfromGUID(server_, tag);
    if (!sub_id) return TrackingOutcome::unanswered;  // logged by the look-up
    sub_id_ = *sub_id;
    core::log_line(server_, "That relates to sub Id of " + sub_id_);
    // The request is logged before the blank Sub ID check, so even a tag with no submission leaves
    // a TRACKINGLOG row, which a later check finds, setting seen_before_.
    if (!log_request()) return TrackingOutcome::unanswered;

    // Never look a blank Sub ID up: it would answer about some other submission.
    if (sub_id_.empty()) return unanswered(kUnknownTag + std::string(" ") + tag);

    store::SubmissionRecord record;
    record.SubID = sub_id_;
    auto entry = mail::FindDVEntry(server_, record);
    if (!entry) return TrackingOutcome::unanswered;  // logged by the look-up
    if (!entry->found()) return unanswered(kNotInRegister);
    core::log_line(server_, "The entry in Docvane is " + entry->DWGNO + "," + entry->SHEETNO);

    docreg::DocumentRecord doc;
    // key starts as the entry's DBSOURCE and is passed by reference to ReadRdb and then to
    // document_workflow_states.
    std::string key = entry->DBSOURCE;
    auto read = docreg::ReadRdb(server_, entry->DWGNO, entry->SHEETNO, key, doc);
    // read holds a bool: an error means the read failed, while false means the record is absent.
    if (!read) return failed("the register entry could not be read: " + read.error().message);
    core::log_line(server_, *read ? "The Docvane record was found" : "The Docvane record was not found");
    if (!*read) return unanswered(kNotInRegister);

    std::string id = sub_id_, no_bc;
    if (Status st = store::LoadSubLog(server_, id, record, no_bc); !st.ok()) {
      return failed_below("the submission " + sub_id_ + " could not be loaded: " + st.error().message);
    }

    // states is empty when no workflow has been started; reply then sends a short notice in place
    // of the table.
    auto states = document_workflow_states(server_, doc, key);
    if (!states) return failed("the workflow states could not be read: " + states.error().message);
    if (*states) core::log_line(server_, "Producing tracking result");
    return reply(record, *states);
  }

  using States = std::optional<std::vector<WorkflowStateEntry>>;

  TrackingOutcome reply(store::SubmissionRecord& record, const States& states) {
    const std::string address(trim_blanks(record.MailAddress));
    if (address.empty()) return failed("the submission " + sub_id_ + " has no address to reply to");
    std::string formatted;
    if (!fnFormatMailAddress(server_, server_.mail_client.INTERNETMAIL, server_.mail_client.SMTP, address,
                             formatted, " Check Tracking")) {
      return failed("the address of submission " + sub_id_ + " is not a mail address");
    }

    // The copy is made only once the address has been checked, so a request refused for its
    // address leaves no document behind.
    TemplateCopy copy = CreateTrackBlank(server_, record.SubID);
    // Whatever comes of the reply, its document is not needed after it.
    struct Discard {
      Server& server;
      const TemplateCopy& copy;
      // Runs on every return below, failures included, when discard goes out of scope; copy is
      // declared first, so it outlives this reference.
      ~Discard() { discard_template_copy(server, copy); }
    } discard{server_, copy};
    if (!copy.copied.ok()) {
      return failed_below("the tracking document could not be made: " + copy.copied.error().message);
    }
    core::log_line(server_, "Building Tracking reply Doc");
    auto html = subReadHTMLFile(copy.path);
    if (!html) return failed("the tracking document could not be read: " + html.error().message);
    // The table is built from the states when there are any; otherwise a paragraph with the
    // no-workflow notice takes its place.
    const std::string table = states ? CreateTrackingTableText(server_, *states)
                                     : std::string("<p>") + kNoWorkflow + "</p>";
    UpdateTrackHTMLString(server_, *html, record, table);
    // The filled text replaces the copy on disk, so the attachment carries it.
    if (Status st = subSaveHTMLFile(copy.path, *html); !st.ok()) {
      return failed("the tracking document could not be written: " + st.error().message);
    }

    const auto& org = server_.installation.OrganisationName;
    TokenValues v;
    // An empty BCREF is shown to the requester as "To be advised".
    v.set("SUBID", record.SubID)
        .set("BC-ID", record.BCREF.empty() ? std::string("To be advised") : record.BCREF)
        .set("CREATEDATE", core::long_stamp(server_.now()));
    ComposedMail mail;
    // NAMESTYLE "DUPLICATE" uses the formatted address as the display name, and any other style
    // uses the submission's MailFrom; either way the header value is cleaned.
    mail.recipient_name = platform::text::clean_header_value(
        server_.mail_client.NAMESTYLE == "DUPLICATE" ? formatted : record.MailFrom);
    mail.recipient_address = address;
    mail.subject = platform::text::clean_header_value(org + "- Tracking Information");
    mail.body = org + kCrLf + FillTextTokens(server_.store.general.TrackText, v);
    if (!states) mail.body += std::string(kCrLf) + kNoWorkflow;
    mail.attachments = {copy.path.string()};
    mail.skip_spooler_wait = true;
    server_.host.pump();

    // With SINGLEPROFILE the reply goes through the session that read the request; otherwise it is
    // sent unlogged from the INFORMATION working mailbox.
    auto sent = server_.mail_client.SINGLEPROFILE
                    ? SendCdoMessageInSession(server_, session_, mail)
                    : SendToAnyoneUnlogged(server_, sending_mailbox(server_.store.working_mailboxes.INFORMATION), mail);
    server_.host.pump();
    if (!sent) return failed("the reply to " + formatted + " was not sent: " + sent.error().message);
    // Any delivery other than mailed counts as a failure, so the request is left in the Inbox.
    if (*sent != Delivery::mailed) return failed("the reply to " + formatted + " was not sent");

    log_reply(record, formatted);
    // The request is removed from the store only after a sent reply, and never in test runs; a
    // failed removal is logged, but the request still counts as answered.
    if (server_.mail_client.DELETE_ && !server_.run.blnTesting) {
      if (Status st = session_.store() ? session_.store()->remove(message_.id())
                                       : Status(Error(Errc::mail, "the session has no message store"));
          !st.ok()) {
        core::log_failure(server_, kWhere, st.error());
      }
    }
    return TrackingOutcome::answered;
  }

  // The request's TRACKINGLOG row, written the first time a check meets it. False when it
  // could be neither found nor written: the request then waits for the next check.
  bool log_request() {
    const auto& from = message_.sender();
    store::MailLogRecord row;
    row.MailFrom = from.name;
    row.MailAddress = from.address;
    row.MailDate = core::local_datetime(message_.received());
    row.MailSubject = message_.subject();
    row.MailText = server_.installation.OrganisationName + kCrLf + message_.text();
    row.MailSubID = sub_id_;

    auto t = core::OpenDBTable(server_, "TRACKINGLOG", "VEXRADB");
    if (!t) return fail_bool(t.error());
    // A request counts as seen when a row with the same address, subject and received date exists;
    // its TrackID is then reused for the save instead of a new ID from GetRecID.
    auto seen = t->conn().query_one("SELECT " + db::quote_ident("TrackID") + " FROM " + t->quoted() + " WHERE " +
                                        db::quote_ident("MailAddress") + " = ? AND " +
                                        db::quote_ident("MailSubject") + " = ? AND " +
                                        db::quote_ident("MailDate") + " = ?",
                                    {db::Value(row.MailAddress), db::Value(row.MailSubject), db::Value(row.MailDate)});
    if (!seen) return fail_bool(seen.error());
    if (*seen) {
      seen_before_ = true;
      row.ID = trim_blanks((*seen)->text("TrackID"));
    } else {
      auto id = store::GetRecID(server_, "TRACK");
      if (!id) return false;  // logged by GetRecID
      row.ID = *id;
    }
    core::log_line(server_, "Logging tracking request");
    return store::SaveTrackLog(server_, row).ok();  // logs its own failure
  }

  void log_reply(const store::SubmissionRecord& record, const std::string& formatted) {
    auto id = store::GetRecID(server_, "TRACKOUT");
    if (!id) return;  // logged by GetRecID; the reply went out all the same
    store::MailLogRecord row;
    row.ID = *id;
    row.MailFrom = record.MailFrom;
    row.MailAddress = formatted;
    row.MailDate = core::local_datetime(server_.now());
    row.MailSubject = "Quayport App No. " + record.SubID;
    row.MailSubID = record.SubID;
    core::log_line(server_, "Saving Tracking Reply Log");
    ignore_failure(store::SaveTrackOutLog(server_, row), "SaveTrackOutLog has logged it");
  }

  // A request that cannot be answered: reported once, left in the Inbox.
  TrackingOutcome unanswered(const std::string& description) {
    core::log_line(server_, description + ": the request is left in the Inbox");
    // Only the first check that meets a request writes the error row; later checks of the same
    // request write only the status line.
    if (!seen_before_) subLogError(server_, "TRACKING", description, server_.now(), sub_id_, "Info");
    return TrackingOutcome::unanswered;
  }

  TrackingOutcome failed(const std::string& reason) {
    // Writes an error line to the status log, then the same error row as failed_below.
    core::log_error_line(server_, std::string(kWhere) + ":" + reason);
    return failed_below(reason);
  }

  // A failure the routine below has logged already: only the error row.
  TrackingOutcome failed_below(const std::string& reason) {
    if (!seen_before_) {
      subLogError(server_, "TRACKING", "Tracking request not answered: " + reason, server_.now(), sub_id_,
                         "Unable to process");
    }
    return TrackingOutcome::unanswered;
  }

  bool fail_bool(const Error& e) {
    core::log_failure(server_, kWhere, e);
    return false;
  }

  Server& server_;
  MailSession& session_;
  const mb::Message& message_;
  // Set from the tag's look-up. It may be blank, and it goes into every error row.
  std::string sub_id_;
  // True when TRACKINGLOG already held this request, so an earlier check has reported its error.
  bool seen_before_ = false;
};

}  // namespace

TrackingOutcome answer_tracking_request(Server& server, MailSession& session, const mb::Message& message) {
  // A fresh TrackingRequest is made for each message, so sub_id_ and seen_before_ never carry over
  // between requests.
  return TrackingRequest(server, session, message).run();
}

}  // namespace vexra::mail
