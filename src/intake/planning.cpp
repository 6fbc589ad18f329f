/*
 * Takes one Planning Portal mail through PlanningRoad. run checks the subject tag for a duplicate
 * and draws a Sub ID. It then saves the attachments, reads PLANNING.XML into the attachment set
 * and contacts, expands the cabinets and registers the submission, each step stopping the chain by
 * returning false. register_submission files the spreadsheet with subCreateXLPlanDoc and the
 * listed documents with subRegisterAttachMentClasses behind one savepoint. A missing or failed
 * document hands that savepoint to take_back_filing. finish then writes the error row, or sends
 * receipts and files the mail.
 */
#include "intake/planning.h"

#include <algorithm>
#include <filesystem>

#include "intake/server.h"
#include "core/file_routines.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/document_values.h"
#include "docreg/folders.h"
#include "docreg/projects.h"
#include "intake/contact.h"
#include "intake/field_text.h"
#include "intake/planning_file.h"
#include "intake/server_services.h"
#include "intake/submission_sheet.h"
#include "intake/submissions.h"
#include "mail/receipts.h"
#include "platform/archive/archive.h"
#include "platform/text/case.h"
#include "store/attach_log.h"
#include "store/record_ids.h"

namespace vexra::intake {

using platform::text::trim_blanks;

namespace fs = std::filesystem;
namespace mb = platform::mailbox;
using docreg::DocumentRecord;
using platform::text::iequals;
using platform::text::to_upper;

Status subCreateXLPlanDoc(Server& server, IntakeContext& ctx, const std::string& sub_id, DocumentRecord& doc,
                          const store::SubmissionRecord& sub, const std::string& project,
                          const std::string& storage_path, const std::string& description, const clsAttachment& set) {
  ctx.services.status(sub_id + ":Building Spreadsheet");
  auto blank = CreateXLBlank(ctx, sub, false);
  // A blank that cannot be built stops before anything is filed; its error is logged and returned
  // as it is.
  if (!blank) {
    ctx.services.error_line("subCreateXLPlanDoc:" + sub_id + " " + blank.error().message);
    return blank.error();
  }
  // The fill has logged its failure: the blank is filed all the same, unless the disk stopped it.
  if (auto filled = subFillXLPlanDoc(ctx, *blank, set, sub_id, sub.PPREF); !filled && passing_fault(filled.error())) {
    return filled.error();
  }
  // Only a record with a blank title gets one. A sender with a mail address is named by MailFrom,
  // else one with an agent email by AgentName, else the description stands alone; e.g. description
  // "Extension", Sub ID "S12" and MailFrom "J Smith" give "Extension(S12 Submission from:J
  // Smith)".
  if (trim_blanks(doc.TITLE).empty()) {
    if (!sub.MailAddress.empty()) {
      doc.TITLE = description + "(" + sub_id + " Submission from:" + sub.MailFrom + ")";
    } else if (!sub.AgentEmail.empty()) {
      doc.TITLE = description + "(" + sub_id + " Submission from:" + sub.AgentName + ")";
    } else {
      doc.TITLE = description;
    }
  }
  SheetFiling kind;
  kind.where = "subCreateXLPlanDoc";
  kind.sub_id = sub_id;
  // e.g. Sub ID "S12" and PPREF "PP-01" give the register number "S12/PP-01/A".
  kind.dwgno = sub_id + "/" + sub.PPREF + "/A";
  kind.drgtype = "Planning Application";
  kind.project = project;
  kind.storage_path = storage_path;
  kind.planning = true;
  return file_sheet_document(server, ctx, doc, sub, *blank, kind);
}

// Files the items in set order, then links them. Filed items without applications go under the
// spreadsheet with key MAIN; the others go under a plain item whose drawing type matches one of
// their attachment names. A fault from file_document ends the filing loop, yet the items filed
// before it are still linked.
PlanningFiling subRegisterAttachMentClasses(Server& server, IntakeContext& ctx, const std::string& sub_id,
                                            const std::string& project, const std::string& bc_id,
                                            const std::string& storage_path, const DocumentRecord& sheet,
                                            const clsAttachment& set) {
  Services& log = ctx.services;
  const DocumentFiling road{.sub_id = sub_id, .bc_id = bc_id, .storage_path = storage_path,
                            .issue_by = "[UNKNOWN]", .app_default = "[INTERNAL]",
                            .where = "subRegisterAttachMentClasses"};
  PlanningFiling out;
  log.status(sub_id + ":Building Docvane documents for planning attachments (" + std::to_string(set.Count()) + ")");
  struct Filed {
    DocumentRecord doc;
    int index;
  };
  // index is the item's 1-based set position, kept so ReturnAttachNames can be asked for the item
  // later; only plain items are candidates for parents.
  std::vector<Filed> plain, with_applications;
  for (int i = 1; i <= set.Count(); ++i) {
    const AttachmentItem& item = set.items()[static_cast<std::size_t>(i - 1)];
    // Only compressed items with a document number are filed; the log line below shows the name
    // even of an item then skipped for having no number.
    if (!item.COMPRESSED) continue;
    DocumentRecord doc;
    doc.PROJECT = project;
    log.status("Attachment filename is " + to_upper(item.EXPANDEDFILE));
    if (core::CleanStr(item.DWGNO).empty()) continue;
    const std::string ext = plain_or_none(log, sub_id, core::fnGetFileExtension(item.FileName));
    const std::string rev = to_upper(trim_blanks(item.REVD));
    // e.g. Sub ID "S12", DWGNO " 101 " and REVD "b" give "S12/101/B", with REVDESCRIPTION "B".
    doc.DWGNO = sub_id + "/" + std::string(trim_blanks(item.DWGNO)) + "/" + rev;
    doc.SHEETNO = item.SHTNO;
    doc.REVDESCRIPTION = rev;
    doc.TITLE = item.TITLE;
    doc.DRGTYPE = item.DRGTYPE;
    doc.NOTES = item.DRGTYPE;  // the linking pass matches on it
    const auto filed = file_document(server, ctx, road, doc, item.EXPANDEDFILE, ext);
    if (!filed) {
      // The error is kept for the caller to judge; the break leaves later items unfiled and absent
      // from missing and failed.
      out.fault = filed.error();
      break;
    }
    switch (*filed) {
      // missing and failed hold 1-based set positions; such items are neither listed in filed nor
      // linked.
      case DocumentFiled::missing: out.missing.push_back(i); continue;
      case DocumentFiled::failed: out.failed.push_back(i); continue;
      case DocumentFiled::filed: break;
    }
    out.filed.push_back(doc.DWGNO);
    (item.APPLICATION.empty() ? plain : with_applications).push_back({doc, i});
  }
  // links counts only what Addtofold reports ok; a failed link is logged and the pass goes on.
  auto link = [&](const std::string& fn, const std::string& fs_, const std::string& fk, const DocumentRecord& child) {
    if (auto st = docreg::Addtofold(server, fn, fs_, fk, child.DWGNO, child.SHEETNO, child.DBSOURCE); st.ok()) {
      ++out.links;
    } else {
      log.error_line("subRegisterAttachMentClasses:" + st.error().message);
    }
  };
  for (const auto& f : plain) link(sheet.DWGNO, sheet.SHEETNO, "MAIN", f.doc);
  for (const auto& f : with_applications) {
    for (const auto& name : set.ReturnAttachNames("", f.index)) {
      // For each attachment name, the first plain item whose NOTES (its drawing type) equal it,
      // ignoring case, is the parent. Several matching names link the item under several parents;
      // no match leaves it unlinked.
      auto parent = std::find_if(plain.begin(), plain.end(), [&](const Filed& p) { return iequals(p.doc.NOTES, name); });
      if (parent != plain.end()) link(parent->doc.DWGNO, parent->doc.SHEETNO, parent->doc.DBSOURCE, f.doc);
    }
  }
  return out;
}

namespace {

// Each step method records its reason through fail and returns false, so run can chain the steps
// with &&. registered_ is what finish reads to choose between the error row and the receipts.
class PlanningRoad : public MailRoad {
 public:
  PlanningRoad(Server& server, mail::MailSession& session, const mb::Message& message)
      : MailRoad(server, session, message) {
    where_ = "subActionSubPlanning";
  }

  void run() {
    subClearSubFieldValues(ctx_.sub_fields);
    log("Starting New mail - Querying Application Email");
    const std::string subject(trim_blanks(message_.subject()));
    // e.g. subject "Application {PP-100234} received" gives tag_ "{PP-100234}"; it is stored as
    // LGPRef and is the key of the duplicate check.
    tag_ = "{" + core::fnTextBetween(subject, '{', '}') + "}";
    // Without UNIQUEGUID no check is made and every mail goes on as new.
    const Logged logged = server_.mail_client.UNIQUEGUID ? complete_if_logged(tag_) : Logged::no;
    // Only a mail known to be another's copy is a duplicate: one that could not be asked about waits.
    if (logged == Logged::this_mail || logged == Logged::unknown) return;
    if (logged == Logged::other_mail) {
      // A duplicate goes to the failure folder whatever [FILEMESSAGES] says.
      ignore_failure(MOVETOCDOFOLDER(server_, session_, message_, kFailureFolder),
                     "MOVETOCDOFOLDER has logged it; the mail stays in the Inbox");
      server_.host.pump();
      return;
    }
    // The Sub ID is drawn only after the duplicate check; without one the road ends before any row
    // is held.
    auto id = store::GetRecID(server_, "SUB");
    if (!id) {
      error("subActionSubPlanning:no Sub ID could be drawn; the mail " + message_.id() + " stays in the Inbox");
      return;
    }
    sub_id_ = *id;
    if (!hold_rows()) return;
    step(":Subject= " + tag_);
    sub_.LGPRef = tag_;
    step(":Reading Message properties ");
    sub_.SubID = sub_id_;
    // The sender is read first, but a mail without a readable address fails only after its date,
    // subject and text are recorded in sub_.
    const bool sender_readable = read_sender_address(sub_.MailAddress);
    step(":Finding Time Received ");
    sub_.MailDate = core::local_datetime(message_.received());
    step(":Finding Subject ");
    sub_.MailSubject = subject;
    step(":Reading Message Body ");
    sub_.MailText = message_.text();
    step(":About to resolve filenames");

    if (!sender_readable) {
      fail("The mail " + message_.id() + " has no readable sender address");
    } else if (save_attachments() && read_planning_file() && expand() && register_submission()) {
      registered_ = true;
    }
    end_mail();
  }

 private:
  // why_ stays empty when a step stopped on a passing fault, so such an error row carries no
  // reason.
  void finish() override {
    if (!registered_) services_.error_row("subActionSubPlanning", why_, sub_id_, "Unable to process");
    // When keep_rows refuses, neither the receipts nor the filing of the mail happen; a registered
    // mail whose receipts fail is not filed here either.
    if (!keep_rows()) return;
    if (registered_) {
      step(":Sending Client Receipt");
      if (!send_receipts()) return;
    }
    file_mail(!registered_, registered_);
  }

  // Records the reason and returns false, so a step can end with return fail(...).
  bool fail(const std::string& why) {
    why_ = why;
    return false;
  }

  // Positions from set_.Add start at 1, and 0 means refused. The position of an attachment named
  // PLANNING.XML in any case is kept, a later one of that name replacing an earlier one.
  bool save_attachments() {
    auto work = work_folder(ctx_.settings, sub_id_);
    if (!work) return fail("There was a problem with the attachments ." + work.error().message);
    work_ = *work;
    const auto& list = message_.attachments();
    for (std::size_t i = 1; i <= list.size(); ++i) {
      auto id = store::GetRecID(server_, "ATTACH");
      // !passing(e) && fail(...) is false either way: a passing fault ends the road without a
      // reason, and any other error records one through fail.
      if (!id) return !passing(id.error()) && fail("No attachment ID could be drawn");
      const std::string name = received_name(list[i - 1].name());
      auto saved = save_attachment(i, name);
      if (!saved) {
        return !passing(saved.error()) && fail("Attachment " + name + " could not be saved: " + saved.error().message);
      }
      const int pos = set_.Add(*id, saved->string(), name);
      if (pos == 0) return fail("Attachment " + name + " could not be added: " + set_.Error());
      if (iequals(name, "PLANNING.XML")) planning_pos_ = pos;
    }
    return true;
  }

  bool read_planning_file() {
    // planning_pos_ 0 means no PLANNING.XML attachment was saved; the item must also have its
    // extracted file on disk.
    const AttachmentItem* item = planning_pos_ ? set_.find("", planning_pos_) : nullptr;
    std::error_code ec;
    if (!item || !fs::is_regular_file(item->EXTRACTEDFILE, ec)) {
      step(" Proposal.Xml is missing ERR");
      return fail(sub_id_ + " PLANNING.XML is missing");
    }
    // ReadPlanningXML writes the document fields into set_ and fills both contacts even when it
    // reports a failure.
    file_ = ReadPlanningXML(services_, item->EXTRACTEDFILE, set_, applicant_, agent_);
    if (!file_.loaded) return fail(sub_id_ + " PLANNING.XML could not be read");
    if (trim_blanks(file_.ref_num).empty()) return fail(sub_id_ + " PLANNING.XML holds no RefNum");
    // The formatted reference, not RefNum, becomes PPREF and so part of the spreadsheet number;
    // RefNum only has to be present.
    sub_.PPREF = file_.formatted_ref_num;
    step(": PP Ref Number is " + sub_.PPREF);
    return true;
  }

  bool expand() {
    // Count is read on each pass, so it covers every item in the set after ReadPlanningXML; items
    // that are not compressed are passed over.
    for (int i = 1; i <= set_.Count(); ++i) {
      const AttachmentItem* item = set_.find("", i);
      if (!item || !item->COMPRESSED) continue;
      log(item->FileName + " About to expand");
      auto done = set_.Expand(ctx_.extractor, "", i, work_);
      if (!done) {
        // A passing fault ends the road without a reason; any other error names the cabinet in
        // why_.
        if (passing(done.error())) return false;
        step(" " + item->FileName + " Expansion failure :ERR");
        return fail("The cabinet " + item->AttachFileName + " could not be expanded: " + done.error().message);
      }
      step(" " + item->FileName + " Expansion Success");
    }
    return true;
  }

  bool register_submission() {
    // The contacts go into the field map and sub_ before the project lookup, so they are set even
    // when the project is not found.
    sheet_ = default_document(server_.store.DefaultDocRecord);
    RegisterSubDetailsPlanning(ctx_.sub_fields, applicant_, agent_);
    sub_.AgentName = agent_.Name();
    sub_.AgentEmail = agent_.EmailAddress();
    sub_.MailFrom = applicant_.Name();
    sub_.MailAddress = applicant_.EmailAddress();
    sub_.NUMDOCS = set_.Count();
    const std::string project = ctx_.settings.DEFAULTPROJECT;
    sheet_.PROJECT = project;
    // An empty DEFAULTPROJECT counts as a project not found, without a lookup.
    auto info = project.empty() ? Result<std::optional<docreg::ProjectInfo>>(std::nullopt)
                                : docreg::GetProjectInfo(server_, project);
    if (!info && passing(info.error())) return false;
    if (!info || !*info || (*info)->Path.empty()) return fail("Project " + project + " or path not found");
    const std::string path = (*info)->Path;
    // The savepoint precedes all filing. A missing or failed document hands it to
    // take_back_filing, and only after commit are the submission and attach logs saved.
    auto mark = rows_->savepoint();
    if (!mark) {
      return !passing(mark.error()) && fail("The rows of " + sub_id_ + " could not be held: " + mark.error().message);
    }
    if (auto st = subCreateXLPlanDoc(server_, ctx_, sub_id_, sheet_, sub_, project, path, file_.description, set_);
        !st.ok()) {
      return !passing(st.error()) &&
             fail("The spreadsheet of " + sub_id_ + " could not be filed: " + st.error().message);
    }
    // Each item's failure is reported where it happens; the submission fails with it.
    const PlanningFiling filed = subRegisterAttachMentClasses(server_, ctx_, sub_id_, project, "", path, sheet_, set_);
    // A fault that is not passing falls through, and only the items filed before it are judged by
    // not_filed.
    if (filed.fault && passing(*filed.fault)) return false;
    if (const std::string why = not_filed(filed.missing, filed.failed); !why.empty()) {
      take_back_filing(*mark);
      return fail(sub_id_ + " " + why);
    }
    if (auto st = mark->commit(); !st.ok()) return !passing(st.error()) && fail(sub_id_ + " " + st.error().message);
    // The log saves come after the commit, and their failures leave the registration standing.
    ignore_failure(store::subSaveSubLog(server_, sub_), "subSaveSubLog has logged it");
    ignore_failure(store::SaveAttachLogbyClass(server_, sub_id_, project, attach_log_items(set_)),
                   "SaveAttachLogbyClass has logged it");
    return true;
  }

  // tag_ is the braced subject tag; why_ is the error-row reason, empty unless fail was called.
  std::string tag_, why_;
  DocumentRecord sheet_;
  clsAttachment set_;
  clsContact applicant_, agent_;
  PlanningFile file_;
  // The 1-based set position of PLANNING.XML; it stays 0 until save_attachments meets that name.
  int planning_pos_ = 0;
  bool registered_ = false;
};

}  // namespace

// profile and queue_receipts are not used by this road.
void subActionSubPlanning(Server& server, mail::MailSession& session, const mb::Message& message,
                          const std::string& /*profile*/, bool /*queue_receipts*/) {
  PlanningRoad(server, session, message).run();
}

}  // namespace vexra::intake
