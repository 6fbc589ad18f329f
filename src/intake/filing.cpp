/*
 * Files a submission into the document register. SubcreateXLSubDoc builds and fills the
 * spreadsheet blank, then hands it to file_sheet_document. That function sets the register fields,
 * copies the blank into storage, saves a "NEW" row, checks it, makes a folder, starts the workflow
 * and saves again as "OLD". subRegisterAttachMents then walks the attachments and calls
 * file_document for each one, linking every filed document under the spreadsheet's. Application
 * names come through GetAppForExtension, which keeps each successful AppsTable answer in
 * server.intake.app_for_extension for the rest of the run.
 */
#include "intake/filing.h"

#include <filesystem>

#include "intake/server.h"
#include "core/file_routines.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/document_values.h"
#include "docreg/file_copy.h"
#include "docreg/folders.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "docreg/storage_names.h"
#include "docreg/workflow_start.h"
#include "intake/form_document.h"
#include "intake/stored_files.h"
#include "intake/submission_sheet.h"
#include "intake/submission_table.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::intake {

using platform::text::trim_blanks;

namespace fs = std::filesystem;
namespace db = platform::db;
using docreg::DocumentRecord;
using platform::text::to_upper;

docreg::DocumentRecord default_document(const store::DocDefaults& d) {
  DocumentRecord r;
  r.APP = d.APP;
  r.APPROVED = d.APPROVED;
  r.CHECKED = d.CHECKED;
  r.CUSTOMER = d.CUSTOMER;
  r.DBSOURCE = d.DBSOURCE;
  r.DRAWNBY = d.DRAWNBY;
  r.DRGTYPE = d.DRGTYPE;
  r.DSIZE = d.DSIZE;
  r.DVUSER1 = d.DVUSER1;
  r.DVUSER2 = d.DVUSER2;
  r.DVUSER3 = d.DVUSER3;
  r.DVUSER4 = d.DVUSER4;
  r.DVUSER5 = d.DVUSER5;
  r.DVUSER6 = d.DVUSER6;
  r.DVUSER7 = d.DVUSER7;
  r.DVUSER8 = d.DVUSER8;
  r.DVUSER9 = d.DVUSER9;
  r.DVUSER10 = d.DVUSER10;
  r.ISSUE = d.ISSUE;
  r.ISSUEBY = d.ISSUEBY;
  r.LOCATION = d.LOCATION;
  r.LOCATIONNOTE = d.LOCATIONNOTE;
  r.NOTES = d.NOTES;
  r.ONLINE = d.ONLINE;
  r.PARTNO = d.PARTNO;
  r.PROJECT = d.PROJECT;
  r.DRAWINGREGISTER = d.DRAWINGREGISTER;
  r.REVDESCRIPTION = d.REVDESCRIPTION;
  r.SCALE = d.SCALE;
  r.SEEDFILE = d.SEEDFILE;
  r.SHEETNO = d.SHEETNO;
  r.TITLE = d.TITLE;
  r.USE = d.USE;
  r.ARCHIVE = d.ARCHIVE;
  r.IREV = static_cast<std::int16_t>(d.IREV);
  r.REV = static_cast<std::int16_t>(d.REV);
  // A date whose year is 0 or less is treated as never loaded and leaves the record's own ISSDATE
  // in place.
  if (d.ISSDATE.year > 0) r.ISSDATE = d.ISSDATE;
  return r;
}

namespace {

Result<std::string> read_app_for_extension(const core::DbContext& dbs, const std::string& extension) {
  auto t = core::ConnectCatalog(dbs, "DESKTOP", "AppsTable");  // the desktop database's own connection
  if (!t) return t.error();
  // EDIT is asked for before VIEW. A matching EDIT row whose AppName is blank falls through to
  // VIEW.
  for (const char* type : {"EDIT", "VIEW"}) {
    auto row = t->conn().query_one("SELECT " + db::quote_ident("AppName") + " AS a FROM " + t->quoted() + " WHERE " +
                                       db::quote_ident("EXT") + " = ? AND " + db::quote_ident("TYPE") + " = ?",
                                   {extension, type});
    // A query error returns at once, without trying the remaining type.
    if (!row) return row.error();
    if (*row) {
      std::string name(trim_blanks((*row)->text("a")));
      if (!name.empty()) return name;
    }
  }
  // An empty name is a successful answer, so the caller keeps it and never asks the table again
  // for that extension.
  return std::string();
}

}  // namespace

std::string GetAppForExtension(Server& server, const std::string& extension) {
  auto& kept = server.intake.app_for_extension;
  // Keys are the extension as passed; callers upper-case it, so ".xls" and ".XLS" share one entry.
  if (auto it = kept.find(extension); it != kept.end()) return it->second;
  auto app = read_app_for_extension(server, extension);
  // A failed read is not kept, so the next call for this extension tries the table again.
  if (!app) return "";
  kept.emplace(extension, *app);
  return *app;
}

bool is_plain_extension(const std::string& ext) {
  // A length of 2 to 11 means "." plus 1 to 10 characters: ".XLSX" passes, while "." alone and
  // ".TAR.GZ" (inner dot) fail.
  if (ext.size() < 2 || ext.size() > 11 || ext[0] != '.') return false;
  for (std::size_t i = 1; i < ext.size(); ++i) {
    // The cast keeps isalnum defined for bytes above 127, which then count as not plain.
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return false;
  }
  return true;
}

db::DateTime today_date(const core::DbContext& dbs) {
  db::DateTime d = core::local_datetime(dbs.env.now());
  // The time is zeroed so the date compares as a whole day.
  d.hour = d.minute = d.second = 0;
  return d;
}

namespace {

// Copies a file into storage; a file already there is never replaced. The copy is noted
// first, so that one whose rows never get committed can be found again.
Status store_copy(const core::DbContext& dbs, IntakeContext& ctx, const std::string& sub_id, const std::string& filedesc,
                  const fs::path& from, const fs::path& to) {
  VEXRA_TRY(note_stored_file(ctx.settings, sub_id, filedesc, to));
  // A work folder removed after filing needs no copy of its own.
  auto copied = ctx.settings.AutoTempDelete ? docreg::place_work_copy(dbs, from, to)
                                            : docreg::subFileCopy(dbs, from, to, true, false);
  if (!copied) return copied.error();
  // A file already at the destination becomes a duplicate error; source_missing leaves the switch
  // and reaches the not_found return below.
  switch (*copied) {
    case docreg::CopyOutcome::copied: return ok_status();
    case docreg::CopyOutcome::kept_existing:
      return Error(Errc::duplicate, to.string() + " is already in storage");
    case docreg::CopyOutcome::source_missing: break;
  }
  return Error(Errc::not_found, from.string() + " is not in place");
}

void set_id_field(const core::DbContext& dbs, DocumentRecord& doc, const std::string& column, const std::string& value) {
  if (trim_blanks(column).empty()) return;  // the setting is off
  docreg::SetDocValue(dbs, doc, column, value, doc, false);
}

}  // namespace

std::string plain_or_none(Services& log, const std::string& sub_id, const std::string& ext) {
  // An empty extension passes unchanged and is not logged.
  if (ext.empty() || is_plain_extension(ext)) return ext;
  log.error_line("subRegisterAttachMents:" + sub_id + " the extension " + ext + " is no plain extension; stored without");
  return "";
}

Status file_sheet_document(Server& server, IntakeContext& ctx, DocumentRecord& doc,
                           const store::SubmissionRecord& sub, const SheetBlank& blank, const SheetFiling& kind) {
  Services& log = ctx.services;
  const std::string& sub_id = kind.sub_id;
  // Each stop is logged with the procedure and Sub ID before the error is returned to the caller.
  auto stop = [&](const Error& e) -> Status {
    log.error_line(std::string(kind.where) + ":" + sub_id + " " + e.message);
    return e;
  };
  if (!ctx.settings.VEXRASUBTABLE.empty()) {
    ignore_failure(SaveSubTable(server, log, ctx.settings.VEXRASUBTABLE, sub_id, ctx.sub_fields),
                   "SaveSubTable has logged it; the filing goes on without the row");
  }
  const std::string ext = blank.extension;
  // The extension is checked before any field is set or anything is copied, so a bad template
  // leaves no trace.
  if (!is_plain_extension(ext)) {
    return stop(Error(Errc::invalid_argument, "the template's extension " + ext + " is no plain extension"));
  }
  doc.PROJECT = kind.project;
  doc.DWGNO = kind.dwgno;
  doc.SHEETNO = "01";
  doc.REVDESCRIPTION = "A";
  doc.ISSUE = "REGISTERED";
  // ISSDATE is reset because a spreadsheet document is only registered here, not issued.
  doc.DATE = today_date(server);
  doc.ISSDATE = db::DateTime{};
  doc.EXT = ext;
  // The application is looked up with the extension upper-cased, while EXT keeps the template's
  // own case.
  doc.APP = GetAppForExtension(server, to_upper(ext));
  doc.DRGTYPE = kind.drgtype;
  // Only a blank DRAWNBY marks a remote sender; the sender's address and name are parked in TMPOS
  // and FullFileName for the workflow comment.
  if (core::CleanStr(doc.DRAWNBY).empty()) {
    doc.DRAWNBY = "[REMOTE]";
    doc.TMPOS = sub.MailAddress;
    doc.FullFileName = sub.MailFrom;
  }
  set_id_field(server, doc, ctx.settings.DvSubIDField, sub_id);
  if (doc.DBSOURCE.empty()) doc.DBSOURCE = "MAIN";

  auto name = docreg::MakeFileNo("", doc.DWGNO, doc.SHEETNO, doc.REVDESCRIPTION);
  if (!name) return stop(name.error());
  // FILEDESC is the storage path without an extension, and the stored file adds the template's
  // extension. Per the header, Sub ID "S1" with a ".xls" template is stored as
  // <storage_path>/S1_01_A.xls.
  doc.FILEDESC = (fs::path(kind.storage_path) / *name).string();
  doc.DRGNO = *name;
  const fs::path destination = doc.FILEDESC + ext;
  // `planning` changes only which status lines appear and in what order.
  if (kind.planning) {
    log.status(sub_id + ":Creating Entries in Docvane");
  } else {
    log.status(sub_id + " About to move spreadsheet from " + blank.path.string() + " to " + destination.string());
  }
  if (auto copied = store_copy(server, ctx, sub_id, doc.FILEDESC, blank.path, destination); !copied.ok()) {
    log.status("An error occurred moving spreadsheet");
    return stop(copied.error());
  }
  // The work blank is removed only when AutoTempDelete is set; a failed removal is ignored.
  if (ctx.settings.AutoTempDelete) {
    std::error_code ec;
    fs::remove(blank.path, ec);
  }
  if (!kind.planning) log.status(sub_id + ":Creating Entries in Docvane");
  if (doc.DSIZE.empty()) doc.DSIZE = kind.planning ? "UNKNOWN" : "TEMPLATE";

  // The sender lent to TMPOS and FullFileName is for the workflow comment only.
  const std::string lent_tmpos = doc.TMPOS, lent_name = doc.FullFileName;
  // The sender fields are cleared so the "NEW" row never stores them.
  doc.TMPOS.clear();
  doc.FullFileName.clear();
  std::string number, sheet, key = "MAIN", note;
  const bool saved = docreg::fnSaveDoc(server, number, sheet, "NEW", key, doc, note);
  if (!note.empty()) log.status("Notes on XL Save:" + note);
  if (!saved) {
    log.status(sub_id + ":Docvane Excel Entry Failure " + doc.DWGNO);
    std::error_code ec;
    fs::remove(destination, ec);  // this call stored it; nothing refers to it now
    return stop(Error(Errc::duplicate, "the register refused " + doc.DWGNO + (note.empty() ? "" : ": " + note)));
  }
  log.status(sub_id + ":Docvane Excel Entry Success " + doc.DWGNO);

  // A row that cannot be found again is recorded as an IGNORED error row and filing continues.
  auto found = docreg::RegisterHolds(server, doc.DWGNO, doc.SHEETNO, doc.DBSOURCE);
  if (!found || !*found) {
    log.error_row("REGISTRATION",
                  sub_id + (kind.planning ? "Creation of Docvane record for XLS Failed"
                                          : "Creation of Docvane record for XLSS Failed"),
                  "", "IGNORED");
  }
  // A folder that cannot be made is logged only.
  if (auto st = docreg::CreateFolder(server, doc.DWGNO, doc.SHEETNO, doc.PROJECT, "MAIN"); !st.ok()) {
    log.error_line(std::string(kind.where) + ":" + st.error().message);
  }
  log.status(sub_id + ":Assigning workflow");
  // Only this copy carries the sender, so the later "OLD" save of `doc` still writes the cleared
  // fields.
  DocumentRecord signed_doc = doc;
  signed_doc.TMPOS = lent_tmpos;
  signed_doc.FullFileName = lent_name;
  auto started = docreg::StartDocWorkflow(server, signed_doc, "", sub_id);
  if (!started) log.error_line(std::string(kind.where) + ":" + started.error().message);

  // These are output values of the first save and are emptied before the second save reuses them.
  number.clear();
  sheet.clear();
  note.clear();
  // Keep the workflow instance the start gave the document in the rewrite.
  DocumentRecord current;
  std::string read_key = doc.DBSOURCE;
  if (auto again = docreg::ReadRdb(server, doc.DWGNO, doc.SHEETNO, read_key, current); again && *again) {
    // Only ACTIVEWFID is taken from the re-read row; every other field is written again as this
    // call set it.
    doc.ACTIVEWFID = current.ACTIVEWFID;
  }
  // Its answer and note are not used: the document is filed, and a failing write is logged there.
  docreg::fnSaveDoc(server, number, sheet, "OLD", key, doc, note);
  return ok_status();
}

Status SubcreateXLSubDoc(Server& server, IntakeContext& ctx, const std::string& sub_id, DocumentRecord& doc,
                         const store::SubmissionRecord& sub, const AttachmentRecords& attachments,
                         const std::string& project, const std::string& storage_path, bool form_file) {
  ctx.services.status(sub_id + ":Building Spreadsheet");
  auto blank = CreateXLBlank(ctx, sub, form_file);
  if (!blank) {
    ctx.services.error_line("SubcreateXLSubDoc:" + sub_id + " " + blank.error().message);
    return blank.error();
  }
  // The fill has logged its failure: the blank is filed all the same, unless the disk stopped it.
  if (auto filled = subFillXLSubDoc(ctx, *blank, attachments, sub_id); !filled && passing_fault(filled.error())) {
    return filled.error();
  }
  if (trim_blanks(doc.TITLE).empty()) doc.TITLE = sub_id + " Submission from:" + sub.MailFrom;
  SheetFiling kind;
  kind.where = "SubcreateXLSubDoc";
  kind.sub_id = sub_id;
  // The document number is "<Sub ID>/A", matching sheet "01" and revision "A" set by
  // file_sheet_document.
  kind.dwgno = sub_id + "/A";
  // A form-file submission is typed by its form's root element name, cut to 30 characters.
  kind.drgtype = form_file ? form_root_base_name(ctx.state).substr(0, 30) : "Full Plan Submission";
  kind.project = project;
  kind.storage_path = storage_path;
  return file_sheet_document(server, ctx, doc, sub, *blank, kind);
}

Result<DocumentFiled> file_document(Server& server, IntakeContext& ctx, const DocumentFiling& road,
                                    DocumentRecord& doc, const std::string& source, const std::string& ext) {
  Services& log = ctx.services;
  const std::string& sub_id = road.sub_id;
  doc.ISSUE = "ISSUED";
  doc.DATE = today_date(server);
  doc.ISSDATE = today_date(server);
  doc.ISSUEBY = road.issue_by;
  // EXT is upper-cased here, and the stored file name uses it, so "plan.pdf" is stored with
  // ".PDF".
  doc.EXT = to_upper(ext);
  doc.SEEDFILE = source;
  doc.ONLINE = "ONLINE";
  doc.USE = "NO";
  auto fail = [&](const std::string& why) -> Result<DocumentFiled> {
    log.error_line(std::string(road.where) + ":" + sub_id + " " + doc.DWGNO + " " + why);
    return DocumentFiled::failed;
  };
  log.status(sub_id + ":About to set ID values");
  set_id_field(server, doc, ctx.settings.DvSubIDField, sub_id);
  set_id_field(server, doc, ctx.settings.DvBcIDField, road.bc_id);
  doc.APP = GetAppForExtension(server, doc.EXT);
  // When AppsTable has no entry, the road's default is used, which may itself be empty.
  if (doc.APP.empty()) doc.APP = road.app_default;
  if (doc.DBSOURCE.empty()) doc.DBSOURCE = "MAIN";
  log.status(sub_id + ":About to set new filename");
  auto name = docreg::MakeFileNo("", doc.DWGNO, doc.SHEETNO, doc.REVDESCRIPTION);
  if (!name) return fail(name.error().message);
  doc.DRGNO = *name;
  const std::string filedesc = (fs::path(road.storage_path) / *name).string();
  // Stored under the name its row gives (FILEDESC and EXT), whatever case the file arrived in.
  const fs::path destination = filedesc + doc.EXT;
  log.status(sub_id + ":About to copy file to new location");
  std::error_code ec;
  // The error_code overload means a path that cannot be examined also counts as not in place.
  if (!fs::is_regular_file(source, ec)) {
    log.status(source + " attachment is not in place");
    log.error_row("ATTACHMENT", source + " attachment is not in place", sub_id, "Not filed");
    return DocumentFiled::missing;
  }
  if (auto copied = store_copy(server, ctx, sub_id, filedesc, source, destination); !copied.ok()) {
    // A passing fault goes back as an error so the caller stops all filing; any other copy failure
    // marks only this document as failed.
    if (passing_fault(copied.error())) return copied.error();
    return fail(copied.error().message);
  }
  // FILEDESC is set only after the copy succeeds, so a failed copy leaves the record's storage
  // name unchanged.
  doc.FILEDESC = filedesc;
  if (doc.DSIZE.empty()) doc.DSIZE = "UNKNOWN";
  log.status(sub_id + ":About to Create Docvane Record");
  std::string number, sheet_no, key = "MAIN", note;
  const bool saved = docreg::fnSaveDoc(server, number, sheet_no, "NEW", key, doc, note);
  if (!note.empty()) log.status(sub_id + note);
  if (!saved) {
    log.status(sub_id + ":Docvane Attachment Entry Failure " + doc.DWGNO);
    fs::remove(destination, ec);  // stored by this call; no row of ours points at it
    return fail("the register refused it");
  }
  log.status(sub_id + ":Docvane Attachment Entry Success " + doc.DWGNO);
  return DocumentFiled::filed;
}

AttachmentFiling subRegisterAttachMents(Server& server, IntakeContext& ctx, const std::string& sub_id,
                                        const std::string& project, const std::string& bc_id, int csv_index,
                                        int inv_index, int count, const DocumentRecord& sheet,
                                        AttachmentRecords& attachments, std::vector<DocumentRecord>& docs,
                                        const std::string& storage_path, int xml_index) {
  Services& log = ctx.services;
  // Every attachment is issued by "[REMOTE USER]", with no default application.
  const DocumentFiling road{.sub_id = sub_id, .bc_id = bc_id, .storage_path = storage_path,
                            .issue_by = "[REMOTE USER]", .app_default = "", .where = "subRegisterAttachMents"};
  AttachmentFiling out;
  log.status(sub_id + ":Building Docvane documents for attachments (" + std::to_string(count) + ")");
  // `last` is bounded by both vectors, because position 0 is never filed and the loop starts at 1.
  // With count 5, 4 attachments and 6 docs, last is min(5, 4 - 1) = 3, so positions 1 to 3 are
  // filed; empty vectors give -1 and nothing runs.
  const int last = std::min<int>(count, static_cast<int>(std::min(attachments.size(), docs.size())) - 1);
  for (int i = 1; i <= last; ++i) {
    AttachmentRecord& att = attachments[static_cast<std::size_t>(i)];
    DocumentRecord& doc = docs[static_cast<std::size_t>(i)];
    // PROJECT is set even on positions that are then skipped.
    doc.PROJECT = project;
    log.status("Attachment filename is " + to_upper(att.AttachPath));
    // Absent files are given as 0 and the loop starts at 1, so an absent file never excludes a
    // real attachment.
    if (i == csv_index || i == inv_index || i == xml_index) continue;
    // The list's own values where no register column was mapped to them.
    if (core::CleanStr(doc.DWGNO).empty()) doc.DWGNO = att.DWGNO;
    if (doc.SHEETNO.empty()) doc.SHEETNO = att.SHEETNO;
    if (doc.REVDESCRIPTION.empty()) doc.REVDESCRIPTION = att.REVD;
    if (trim_blanks(doc.TITLE).empty()) doc.TITLE = att.TITLE;
    // A number still blank after falling back to the list means the attachment is not part of the
    // submission.
    if (core::CleanStr(doc.DWGNO).empty()) {
      log.status(sub_id + ":Doc " + std::to_string(i) + " has no doc number - It may not be part of the submission");
      out.without_number.push_back(i);
      continue;
    }
    std::string ext = plain_or_none(log, sub_id, core::fnGetFileExtension(att.AttachPath));
    // The number gets its revision appended: " D100 " with revision "b" becomes "D100/B". This
    // stays on `doc` even if filing then fails.
    doc.DWGNO = std::string(trim_blanks(doc.DWGNO)) + "/" + to_upper(trim_blanks(doc.REVDESCRIPTION));
    const auto filed = file_document(server, ctx, road, doc, att.AttachPath, ext);
    if (!filed) {
      out.fault = filed.error();
      // The filing stops at the first passing fault; later positions are left unfiled, and `out`
      // reports what was done before it.
      break;
    }
    if (*filed == DocumentFiled::missing) {
      out.missing.push_back(i);
      continue;
    }
    if (*filed == DocumentFiled::failed) {
      out.failed.push_back(i);
      continue;
    }
    // A link failure is logged only; the document still counts as filed.
    if (auto st = docreg::Addtofold(server, sheet.DWGNO, sheet.SHEETNO, "MAIN", doc.DWGNO, doc.SHEETNO, "MAIN");
        !st.ok()) {
      log.error_line("subRegisterAttachMents:" + st.error().message);
    }
    att.PROJECT = project;
    log.save_attach_log(att);
    out.filed.push_back(doc.DWGNO);
  }
  return out;
}

}  // namespace vexra::intake
