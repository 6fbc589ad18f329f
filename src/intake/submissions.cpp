/*
 * Takes one submission mail from its subject tag to a registered submission and decides what
 * becomes of the mail. Road::run works through MailRoad's shared state in a fixed order: accept
 * the tag (completing an earlier attempt when this same mail is already logged), draw a Sub ID,
 * hold the database rows, read the message, save and expand each attachment, and register the
 * submission inside a savepoint. end_mail then does one of two things. If a passing fault was
 * kept, it leaves the mail in the Inbox, rolling back the rows before removing the files they
 * named. Otherwise it saves the log row, commits, sends receipts and files the mail. A mail that
 * merely fails is marked invalid and is still filed, as a failure.
 */
#include "intake/submissions.h"

#include <filesystem>
#include <optional>

#include "intake/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/time_text.h"
#include "docreg/document_values.h"
#include "docreg/projects.h"
#include "intake/attachment_expansion.h"
#include "intake/attachment_lists.h"
#include "intake/detail_files.h"
#include "intake/field_text.h"
#include "intake/filing.h"
#include "intake/project.h"
#include "intake/server_services.h"
#include "intake/stored_files.h"
#include "intake/submission_rows.h"
#include "mail/classify.h"
#include "mail/pending_receipts.h"
#include "mail/receipts.h"
#include "platform/archive/archive.h"
#include "platform/db/sql.h"
#include "platform/mailbox/store.h"
#include "platform/text/case.h"
#include "platform/write_error.h"
#include "store/record_ids.h"
#include "store/submission_log.h"
#include "store/tracking_columns.h"

namespace vexra::intake {

using platform::text::trim_blanks;

namespace fs = std::filesystem;
namespace db = platform::db;
namespace mb = platform::mailbox;
using platform::text::iequals;
using platform::text::to_upper;

// A row counts as logged when the tag matches its LGPREF or MailSubject, unless its ReceiptRef is
// kNotRegistered. finish writes that mark on a failed attempt, so the same tag arriving again is
// processed afresh. A Null ReceiptRef still counts. No matching row gives an empty optional, not
// an error.
Result<std::optional<std::string>> logged_sub_id(const core::DbContext& dbs, const std::string& tag) {
  auto t = core::OpenDBTable(dbs, "SUBMISSIONLOG", "VEXRA");
  if (!t) return t.error();
  auto row = t->conn().query_one(
      "SELECT " + db::quote_ident("SubID") + " AS s FROM " + t->quoted() + " WHERE (" + db::quote_ident("LGPREF") +
          " = ? OR " + db::quote_ident("MailSubject") + " = ?) AND (" + db::quote_ident("ReceiptRef") + " IS NULL OR " +
          db::quote_ident("ReceiptRef") + " <> ?)",
      {tag, tag, std::string(kNotRegistered)});
  if (!row) return row.error();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>((*row)->text("s"));
}

// A failed look-up is logged and reported as false, the same as an unknown tag.
bool DoesSubmissionExist(const core::DbContext& dbs, const std::string& tag) {
  auto sub_id = logged_sub_id(dbs, tag);
  if (!sub_id) {
    core::log_error_line(dbs, "DoesSubmissionExist:" + sub_id.error().message);
    return false;
  }
  if (!*sub_id) return false;
  core::log_line(dbs, tag + " exists as sub " + **sub_id);
  return true;
}

// Index 0 is skipped because the attachment lists keep slot 0 empty. The tag plus .INV, .CSV or
// .XML is matched in any case, and a later match replaces an earlier one. An index with no match
// keeps the caller's value, so callers start them at 0. Example: tag T1 with names (blank, t1.csv,
// T1.INV) gives csv 1 and inv 2.
void subReturnAttachmentIndexes(const AttachmentRecords& attachments, const std::string& tag, int& csv, int& inv,
                                int& xml) {
  for (std::size_t i = 1; i < attachments.size(); ++i) {
    const std::string& name = attachments[i].AttachName;
    if (iequals(name, tag + ".INV")) inv = static_cast<int>(i);
    else if (iequals(name, tag + ".CSV")) csv = static_cast<int>(i);
    else if (iequals(name, tag + ".XML")) xml = static_cast<int>(i);
  }
}

Status MOVETOCDOFOLDER(const core::LogContext& ctx, mail::MailSession& session, const mb::Message& message,
                       const std::string& folder) {
  // A session without a store becomes an error, so the caller sees a failed move like any other.
  Status st = session.store() ? session.store()->move_to_folder(message.id(), folder)
                              : Status(Error(Errc::mail, "the session has no message store"));
  if (!st.ok()) {
    core::log_error_line(ctx, "MOVETOCDOFOLDER:There was a problem moving a message to a folder " +
                                     st.error().message);
  }
  return st;
}

void subClearSubFieldValues(std::vector<store::SubFieldRecord>& map) {
  for (auto& entry : map) entry.Value.clear();
}

void file_handled_mail(const core::LogContext& ctx, mail::MailSession& session, const mb::Message& message, bool failed,
                       const std::string& sub_id) {
  // With FILEMESSAGES set, the mail is never deleted, even when the move fails; it stays in the
  // Inbox rather than being lost.
  bool may_delete = true;
  if (ctx.mail_client.FILEMESSAGES) {
    may_delete = false;  // the move takes it out of the Inbox, or it stays there
    ignore_failure(MOVETOCDOFOLDER(ctx, session, message, failed ? kFailureFolder : kSuccessFolder),
                   "MOVETOCDOFOLDER has logged it; the mail stays in the Inbox");
  }
  // This line is logged whether or not a deletion follows, and the Sub ID is appended with no
  // separator.
  core::log_line(ctx, std::string(failed ? "About to Delete Mail after unsuccessfull process"
                                            : "About to Delete Mail after successfull process") +
                             sub_id);
  ctx.host().pump();
  // Deletion needs DELETE_ set, no filing configured, and a store. A failed deletion is only
  // logged.
  if (ctx.mail_client.DELETE_ && may_delete && session.store()) {
    if (auto st = session.store()->remove(message.id()); !st.ok()) {
      core::log_error_line(ctx, "file_handled_mail:" + st.error().message);
    }
  }
}

// ctx_ is built from services_ in this list, so services_ must be declared before ctx_ to be
// constructed first.
MailRoad::MailRoad(Server& server, mail::MailSession& session, const mb::Message& message)
    : server_(server),
      session_(session),
      message_(message),
      services_(server, [&server](docreg::DocumentRecord& r, const std::string& c, const std::string& v) {
        docreg::SetDocValue(server, r, c, v, r, false);
      }),
      ctx_(server_context(server, services_)) {}

void MailRoad::log(const std::string& line) { core::log_line(server_, line); }
void MailRoad::error(const std::string& line) { core::log_error_line(server_, line); }

// position is 1-based, matching the attachment records. Each attachment gets its own
// received/<position> folder under work_, so two attachments with the same name cannot collide.
// work_ must already be set.
Result<fs::path> MailRoad::save_attachment(std::size_t position, const std::string& name) {
  const fs::path folder = work_ / "received" / std::to_string(position);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return write_error("cannot make " + folder.string(), folder.parent_path(), ec);
  return message_.attachments()[position - 1].save(folder, name);
}

// Returns true only for a non-blank address. Otherwise the sender's name goes into out and the gap
// is logged, so out is always overwritten.
bool MailRoad::read_sender_address(std::string& out) {
  const mb::Address& sender = message_.sender();
  if (!std::string(platform::text::trim_blanks(sender.address)).empty()) {
    out = sender.address;
    return true;
  }
  error("Couldn't find sender email address. Trying sender name");
  out = sender.name;
  return false;
}

// There are four outcomes. unknown means the log or row cannot be read, and the mail is left
// alone. no means the tag is not logged. other_mail means the logged row's received time or text
// differ, so a different mail is reusing the tag. this_mail covers the rest: the interrupted steps
// are redone in order (receipt, its reference on the row, website confirmation), and the mail is
// filed only if they succeed; otherwise it waits for the next check.
MailRoad::Logged MailRoad::complete_if_logged(const std::string& tag) {
  auto found = logged_sub_id(server_, tag);
  if (!found) {
    error(std::string(where_) + ":whether " + tag + " is already logged cannot be told: " + found.error().message +
          "; the mail " + message_.id() + " stays in the Inbox");
    return Logged::unknown;
  }
  if (!*found) return Logged::no;
  std::string sub_id = **found, bc_ref;
  store::SubmissionRecord logged;
  if (auto st = store::LoadSubLog(server_, sub_id, logged, bc_ref); !st.ok()) {
    error(std::string(where_) + ":" + sub_id + " cannot be read: " + st.error().message + "; the mail " +
          message_.id() + " stays in the Inbox");
    return Logged::unknown;
  }
  log(tag + " exists as sub " + sub_id);
  // What the row keeps of the mail: when it was received and its text.
  if (!(logged.MailDate == core::local_datetime(message_.received())) || logged.MailText != message_.text()) {
    return Logged::other_mail;
  }
  sub_id_ = sub_id;
  sub_ = logged;
  log(sub_id_ + ":already registered; completing its filing");
  const std::optional<std::string> receipt = mail::receipt_of(server_, sub_id_);
  if (!receipt) return Logged::this_mail;  // logged; the next check tries again
  if (receipt->empty()) {
    if (!send_receipts()) return Logged::this_mail;
  } else {
    if (sub_.ReceiptRef.empty()) {
      // The kill came between the receipt's row and the reference's.
      sub_.ReceiptRef = *receipt;
      if (!store::subSaveSubLog(server_, sub_).ok()) {
        error(std::string(where_) + ":the receipt reference of " + sub_id_ + " could not be written; the mail " +
              message_.id() + " stays in the Inbox");
        return Logged::this_mail;
      }
    }
    if (ctx_.settings.SendWebsiteReceipts && mail::has_website_confirmation(server_, sub_id_) == false) {
      confirm_to_website();  // the kill came between the receipt and the confirmation
    }
  }
  file_handled_mail(server_, session_, message_, false, sub_id_);
  return Logged::this_mail;
}

// Only faults that passing_fault accepts are kept, and only the first one, so leave_in_inbox names
// the first cause. Other faults return false, and the caller marks the mail invalid instead.
bool MailRoad::passing(const Error& e) {
  if (!passing_fault(e)) return false;
  if (!passing_) passing_ = e;
  return true;
}

void MailRoad::leave_in_inbox() {
  rows_.reset();  // rolled back before the files its rows named go
  // The work folder and the note of stored files are dropped only when remove_unregistered_files
  // succeeds; otherwise they stay for the next check.
  if (!sub_id_.empty() && remove_unregistered_files(server_, sub_id_)) {
    // Nothing of it is kept: its work folder goes too, to give back the space.
    forget_stored_files(ctx_.settings, sub_id_);
    if (auto work = work_folder(ctx_.settings, sub_id_)) {
      std::error_code ec;
      fs::remove_all(*work, ec);
    }
  }
  error(std::string(where_) + ":" + sub_id_ + " " + (passing_ ? passing_->message : std::string("stopped")) +
        "; the mail " + message_.id() + " stays in the Inbox");
}

// Field values are cleared on both paths so nothing of this mail reaches the next one.
void MailRoad::end_mail() {
  if (passing_) {
    leave_in_inbox();
  } else {
    finish();
  }
  subClearSubFieldValues(ctx_.sub_fields);
}

bool MailRoad::hold_rows() {
  // A log column that a lock kept from being added at start-up is added before rows need it.
  if (server_.store.sublog_ppref_unchecked) store::subCheckSubLogPPRef(server_);
  // The rows stay held until keep_rows commits them or rows_ is reset, which rolls them back.
  rows_.emplace(server_);
  if (rows_->held()) return true;
  rows_.reset();
  error(std::string(where_) + ":the databases of " + sub_id_ + " could not be held; the mail " + message_.id() +
        " stays in the Inbox");
  return false;
}

std::string MailRoad::not_filed(const std::vector<int>& missing, const std::vector<int>& failed,
                                const std::vector<std::string>& not_carried) {
  // Returns "" when all three lists are empty, which callers take to mean everything was filed.
  // Example: missing {2, 4}, failed empty, not_carried {a.pdf, ""} gives "not every listed
  // document was filed: not carried by the mail: a.pdf, (no name); not in place at 2, 4".
  if (missing.empty() && failed.empty() && not_carried.empty()) return "";
  auto positions = [](const std::vector<int>& list) {
    std::string out;
    for (int p : list) out += (out.empty() ? "" : ", ") + std::to_string(p);
    return out;
  };
  std::string names;
  for (const auto& n : not_carried) names += (names.empty() ? "" : ", ") + (n.empty() ? "(no name)" : n);
  std::vector<std::string> parts;
  if (!not_carried.empty()) parts.push_back("not carried by the mail: " + names);
  if (!missing.empty()) parts.push_back("not in place at " + positions(missing));
  if (!failed.empty()) parts.push_back("not stored or saved at " + positions(failed));
  std::string why = "not every listed document was filed:";
  for (std::size_t i = 0; i < parts.size(); ++i) why += (i ? "; " : " ") + parts[i];
  return why;
}

void MailRoad::take_back_filing(db::Transaction& mark) {
  // A failed rollback is only logged; the files are removed either way.
  if (auto st = mark.rollback(); !st.ok()) error("subActionSubmissions:" + sub_id_ + " " + st.error().message);
  // What it stored goes too; a file that cannot be told is cleared by the next check.
  remove_unregistered_files(server_, sub_id_);
}

bool MailRoad::keep_rows() {
  // With no rows held there is nothing to commit, and it succeeds. A failed commit resets rows_
  // before the files go, and the mail stays in the Inbox.
  if (rows_ && !rows_->commit().ok()) {
    rows_.reset();  // rolled back before the files its rows named go
    remove_unregistered_files(server_, sub_id_);
    error(std::string(where_) + ":the rows of " + sub_id_ + " were not kept; the mail " + message_.id() +
          " stays in the Inbox");
    return false;
  }
  return true;
}

void MailRoad::file_mail(bool failed, bool registered) {
  file_handled_mail(server_, session_, message_, failed, sub_id_);
  // The note of stored files is forgotten only after the mail has been moved or deleted.
  forget_stored_files(ctx_.settings, sub_id_);
  // Only now: the folder holds the note of what was stored until the rows are kept.
  if (registered && ctx_.settings.AutoTempDelete && !work_.empty()) {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
}

// Only the outcome not_made stops here; any other outcome goes on to save the log row. The result
// of the website confirmation is not checked.
bool MailRoad::send_receipts() {
  // The row names a receipt only once its RECLOG row exists.
  if (mail::SendReceipt(server_, session_, sub_) == mail::ReceiptOutcome::not_made) {
    error(std::string(where_) + ":the receipt of " + sub_id_ + " could not be logged; the mail " + message_.id() +
          " stays in the Inbox");
    return false;
  }
  if (!store::subSaveSubLog(server_, sub_).ok()) {
    error(std::string(where_) + ":the receipt reference " + sub_.ReceiptRef + " of " + sub_id_ +
          " could not be written; the mail " + message_.id() + " stays in the Inbox");
    return false;
  }
  if (ctx_.settings.SendWebsiteReceipts) confirm_to_website();
  return true;
}

void MailRoad::confirm_to_website() {
  // A single fixed status line is sent, and its result is ignored.
  const std::vector<std::string> lines{"StatusID=3"};
  mail::SendWebsiteConfirmation(server_, sub_, lines, &session_);
}

namespace {

// One Road handles one mail, so its per-mail fields start fresh each time.
class Road : public MailRoad {
 public:
  Road(Server& server, mail::MailSession& session, const mb::Message& message)
      : MailRoad(server, session, message) {}

  // The steps before end_mail return without calling it: a mail that fails accept, draw_sub_id or
  // hold_rows stays in the Inbox with no log row saved. Once attachments are saved, end_mail
  // always follows, and registration is skipped when a passing fault was kept.
  void run() {
    subClearSubFieldValues(ctx_.sub_fields);
    ctx_.state.blnBadSubmission = false;
    log("Starting New mail - Querying Recipient");
    if (!accept()) return;
    if (!draw_sub_id()) return;
    if (!hold_rows()) return;
    read_message();
    save_attachments();
    if (!passing_) register_submission();
    end_mail();
  }

 private:
  // The subject as the mailbox check reads it: trimmed, a "{...}" tag at its start.
  bool accept() {
    const std::string subject(trim_blanks(message_.subject()));
    tag_ = mail::ResolveSubject(subject);
    // The subject must be non-empty, begin with '{', and resolve to a tag.
    bool ok = !subject.empty() && subject.front() == '{' && !tag_.empty();
    if (ok && server_.mail_client.UNIQUEGUID) {
      const Logged logged = complete_if_logged(tag_);
      // this_mail has just been completed and unknown cannot be decided, so both return before the
      // invalid-message log. other_mail is refused as invalid.
      if (logged == Logged::this_mail || logged == Logged::unknown) return false;
      if (logged == Logged::other_mail) ok = false;
    }
    if (!ok) {
      log("There are messages but not valid ones in profile " +
          server_.store.working_mailboxes.SUBMISSIONS.EmailUserName);
      return false;
    }
    // The spreadsheet's record starts as the default document, and DEFAULTPROJECT overrides its
    // project when set.
    sheet_ = default_document(server_.store.DefaultDocRecord);
    if (!ctx_.settings.DEFAULTPROJECT.empty()) sheet_.PROJECT = ctx_.settings.DEFAULTPROJECT;
    log(":About to resolve Subject field ");
    log(":Subject= " + tag_);
    sub_.LGPRef = tag_;
    return true;
  }

  // No row may be written without a Sub ID: the mail stays in the Inbox for the next check.
  bool draw_sub_id() {
    auto id = store::GetRecID(server_, "SUB");
    if (!id) {
      error("subActionSubmissions:no Sub ID could be drawn; the mail " + message_.id() + " stays in the Inbox");
      return false;
    }
    sub_id_ = *id;
    step(":Reading Message properties ");
    sub_.SubID = sub_id_;
    return true;
  }

  void read_message() {
    // A missing address marks the mail invalid, but reading continues so the log row still gets
    // the other fields.
    const bool readable = read_sender_address(sub_.MailAddress);
    step(":Finding Sender ");
    // The same field read again: without an address the name stays empty this time.
    std::string from;
    if (read_sender_address(from)) sub_.MailFrom = from;
    if (!readable) invalid("The mail " + message_.id() + " has no readable sender address");
    step(":Finding Time Received ");
    sub_.MailDate = core::local_datetime(message_.received());
    step(":Finding Subject ");
    sub_.MailSubject = tag_;
    step(":Reading Message Body ");
    sub_.MailText = message_.text();
    step(":About to resolve filenames");
  }

  // Each attachment is written into the submission's own folder, one folder per position,
  // under a safe name; the received name is kept in the record only.
  void save_attachments() {
    step(":Querying attachments");
    const auto& list = message_.attachments();
    // Both lists have one slot more than there are attachments, so positions run from 1. This
    // matches the received/<i> folders and the indexes that subReturnAttachmentIndexes sets.
    atts_.assign(list.size() + 1, AttachmentRecord{});
    docs_.assign(list.size() + 1, default_document(server_.store.DefaultDocRecord));
    // Slot 0 of docs_ holds an empty record, not the default document.
    docs_[0] = docreg::DocumentRecord{};
    auto work = work_folder(ctx_.settings, sub_id_);
    // Without a work folder nothing is saved and the mail is marked invalid.
    if (!work) {
      error("subActionSubmissions:" + work.error().message);
      invalid("There was a problem with the attachments ." + work.error().message);
      return;
    }
    work_ = *work;
    for (std::size_t i = 1; i <= list.size(); ++i) {
      AttachmentRecord& rec = atts_[i];
      auto id = store::GetRecID(server_, "ATTACH");
      if (!id) {
        // A passing fault ends the loop at once and leaves later attachments unsaved. Any other
        // failure marks the mail invalid and moves on, so every attachment is still tried.
        if (passing(id.error())) return;
        invalid("No attachment ID could be drawn");
        continue;
      }
      rec.AttachID = *id;
      const std::string name = received_name(list[i - 1].name());
      rec.AttachName = rec.OrigName = name;
      step(":Attempting to write temporary " + (work_ / "received" / std::to_string(i) / name).string());
      auto saved = save_attachment(i, name);
      if (!saved) {
        if (passing(saved.error())) return;
        error("subActionSubmissions:" + saved.error().message);
        invalid("Attachment " + name + " could not be saved: " + saved.error().message);
        continue;
      }
      rec.AttachPath = saved->string();
      rec.SubID = sub_id_;
      step(":Decompressing if necessary " + rec.AttachPath);
      // Logs and marks the mail itself; a full or unwritable disk stops the mail here.
      const Expansion expanded = subDecompressAttachment(ctx_, rec, sub_id_);
      // Only a passing expansion error stops the loop.
      if (expanded.error && passing(*expanded.error)) return;
    }
    step(":Looking for Information attachments");
    subReturnAttachmentIndexes(atts_, tag_, csv_, inv_, xml_);
  }

  // The mail cannot be registered: one error row, and it is filed as a failure.
  void invalid(const std::string& why) {
    // Only the first reason writes an error row; later ones only keep valid_ false.
    if (valid_) services_.error_row("subActionSubmissions", why, sub_id_, "Unable to process");
    valid_ = false;
  }

  // The index comes from csv_, inv_ or xml_, and callers use it only for one that was found.
  std::string path_at(int index) const { return atts_[static_cast<std::size_t>(index)].AttachPath; }

  void register_submission() {
    // A form submission needs only its XML file; otherwise both INV and CSV must be present.
    const bool form = xml_ > 0;
    if ((inv_ == 0 || csv_ == 0) && !form && valid_) {
      log("ERROR:" + sub_id_ + " INV or CSV file not present");
      invalid(sub_id_ + " INV or CSV file not present");
    }
    // blnBadSubmission, reset in run, stops registration just as a failed validity check does.
    if (!valid_ || ctx_.state.blnBadSubmission) {
      if (ctx_.state.blnBadSubmission) log("Submission was bad:");
      if (!valid_) log("Submission failed:There may be no INV or CSV file");
      return;
    }
    if (form) step(":Is an XML sub");
    step(":About to Register sub details");
    DetailRead details = form ? RegisterSubDetailsXML(ctx_, sub_, path_at(xml_), sheet_, sub_id_, "")
                              : RegisterSubDetails(ctx_, sub_, path_at(csv_), sheet_, sub_id_, "");
    if (details.outcome != DetailOutcome::read) {
      return invalid("The detail file of " + sub_id_ + " could not be read" +
                     (details.error ? ": " + details.error->message : ""));
    }
    step(":Assigning attachments");
    ListRead listed = form ? AssignAttachMentsXML(ctx_, sub_id_, atts_, docs_, sub_)
                           : AssignAttachMents(ctx_, sub_id_, atts_, path_at(inv_), docs_, sub_);
    if (listed.outcome != ListOutcome::read) {
      return invalid("The attachment list of " + sub_id_ + " could not be read" +
                     (listed.error ? ": " + listed.error->message : ""));
    }
    // A listed document the mail does not carry: nothing is filed rather than part of it.
    if (!listed.unmatched.empty()) return invalid(sub_id_ + " " + not_filed({}, {}, listed.unmatched));
    resolve_sender();
    // The predicate lets CalculateProject choose only projects that have a storage path.
    // DEFAULTPROJECT is the fallback when none is chosen.
    std::string project = CalculateProject(services_, server_.store.WorkflowRules, ctx_.sub_fields,
                                           [this](const std::string& p) { return !storage_path(p).empty(); });
    if (project.empty()) project = ctx_.settings.DEFAULTPROJECT;
    step(":Reading project info");
    const std::string path = project.empty() ? "" : storage_path(project);
    // storage_path may have kept a passing fault, which must stop the mail before an empty path is
    // reported as an unknown project.
    if (passing_) return;
    if (path.empty()) {
      return invalid("Project " + project + " or path not found");
    }
    step(":Projectpath is " + path);
    // The spreadsheet and the attachments are filed inside this savepoint, so a partial filing can
    // be rolled back as a whole.
    auto mark = rows_->savepoint();
    if (!mark) {
      if (passing(mark.error())) return;
      return invalid("The rows of " + sub_id_ + " could not be held: " + mark.error().message);
    }
    if (auto st = SubcreateXLSubDoc(server_, ctx_, sub_id_, sheet_, sub_, atts_, project, path, form); !st.ok()) {
      if (passing(st.error())) return;
      return invalid("The spreadsheet of " + sub_id_ + " could not be filed: " + st.error().message);
    }
    // Each attachment's failure is reported where it happens; the submission fails with it.
    const AttachmentFiling filed = subRegisterAttachMents(server_, ctx_, sub_id_, project, "", csv_, inv_,
                                                          static_cast<int>(atts_.size()) - 1, sheet_, atts_, docs_,
                                                          path, xml_);
    if (filed.fault && passing(*filed.fault)) return;
    // Any missing or failed document rolls back everything the savepoint covered and removes the
    // stored files.
    if (const std::string why = not_filed(filed.missing, filed.failed); !why.empty()) {
      take_back_filing(*mark);
      return invalid(sub_id_ + " " + why);
    }
    // A passing fault returned here leaves the savepoint uncommitted, and end_mail then resets the
    // rows.
    if (auto st = mark->commit(); !st.ok()) {
      if (passing(st.error())) return;
      return invalid(sub_id_ + " " + st.error().message);
    }
    // Set only once every step has committed. finish reads it to choose between success and
    // failure.
    registered_ = true;
  }

  void resolve_sender() {
    const auto& s = ctx_.settings;
    if (s.SubFrom.empty()) return;
    step(":Resolving tags");
    sub_.MailFrom = ResolveFromTag(ctx_.sub_fields, s.SubFrom);
    // Line breaks around a value (a pretty-printed form file) are no part of the address.
    std::string address(platform::text::trim_white(ResolveFromTag(ctx_.sub_fields, s.SubFromEmail)));
    // The prefix is added unless SMTP: appears anywhere, in any case. So a@b becomes SMTP:a@b, and
    // smtp:a@b is kept.
    if (to_upper(address).find("SMTP:") == std::string::npos) address = "SMTP:" + address;
    sub_.MailAddress = address;
  }

  // The project's storage folder, "" for an unknown project, or when the look-up met a
  // passing fault (kept).
  std::string storage_path(const std::string& project) {
    // Every look-up error is offered to passing. One that is not kept just gives "", like an
    // unknown project.
    auto info = docreg::GetProjectInfo(server_, project);
    if (!info) passing(info.error());
    if (!info || !*info) return "";
    return (*info)->Path;
  }

  void finish() override {
    const bool failed = !registered_ || ctx_.state.blnBadSubmission;
    // A failed mail's row is marked kNotRegistered, which logged_sub_id ignores, so the tag is not
    // treated as logged later.
    if (failed) sub_.ReceiptRef = kNotRegistered;
    // The log row is saved whatever the outcome, and before the rows are committed.
    ignore_failure(store::subSaveSubLog(server_, sub_), "subSaveSubLog has logged it");
    // A failed commit returns here, so the mail is never filed.
    if (!keep_rows()) return;
    if (!failed) {
      log("About to send delayed Client Receipts");
      // Receipts go only after the rows are kept. If sending fails, the mail is not filed and
      // stays in the Inbox.
      if (!send_receipts()) return;
    }
    file_mail(failed, registered_);
  }

  std::string tag_;
  docreg::DocumentRecord sheet_;
  AttachmentRecords atts_;
  std::vector<docreg::DocumentRecord> docs_;
  // Positions of the CSV, INV and XML attachments. 0 means not found, since slot 0 never holds an
  // attachment.
  int csv_ = 0, inv_ = 0, xml_ = 0;
  // Cleared by invalid; once false, the mail is filed as a failure.
  bool valid_ = true;
  bool registered_ = false;
};

}  // namespace

// The profile and queue_receipts arguments are not used. Each call handles one message through a
// fresh Road.
void subActionSubmissions(Server& server, mail::MailSession& session, const mb::Message& message,
                          const std::string& /*profile*/, bool /*queue_receipts*/) {
  Road(server, session, message).run();
}

}  // namespace vexra::intake
