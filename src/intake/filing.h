// Filing a submission into the register: its spreadsheet document (number <Sub ID>/A, sheet
// 01, revision A) copied into the project's storage folder, saved, made a folder and started
// on its workflow; then one document per attachment that carries a document number, stored
// beside it and linked under it.
//
// Filing never overwrites a stored file and never rewrites a row it did not create: a copy
// into storage that fails (or finds the file there already) or a "NEW" save that is refused
// stops that document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "intake/attachment_record.h"
#include "intake/services.h"
#include "intake/submission_sheet.h"
#include "platform/result.h"
#include "store/doc_defaults.h"
#include "store/submission_log.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

// A register record starting from the document defaults (fields of the same name; a date
// that was never loaded stays unset).
docreg::DocumentRecord default_document(const store::DocDefaults& defaults);

// The application registered for an extension (".XLS"): AppsTable's EDIT entry, else its VIEW
// entry; "" when none or the table cannot be read. Read once per run and extension.
std::string GetAppForExtension(Server& server, const std::string& extension);

// An extension fit for a storage name: "." followed by 1 to 10 ASCII letters or digits.
bool is_plain_extension(const std::string& extension);

// Today's date without a time part, on the server's clock.
platform::db::DateTime today_date(const core::DbContext& dbs);

// The extension when it is plain (or empty); else "" and an error line: the file is then
// stored without one.
std::string plain_or_none(Services& log, const std::string& sub_id, const std::string& ext);

// How one road files its spreadsheet document.
struct SheetFiling {
  const char* where = "";     // the procedure named in error lines
  std::string sub_id;
  std::string dwgno;          // the document number
  std::string drgtype;        // the document type
  std::string project;
  std::string storage_path;   // the project's storage folder
  bool planning = false;      // the Planning Portal's order of lines, defaults and texts
};

// The steps both roads share once the workbook is filled: submission-table row, register
// fields, storage copy (never over an existing file), "NEW" save, read-back check, folder,
// workflow (the sender lent to TMPOS and FullFileName for its comment), "OLD" save. A failed
// copy or refused save stops it.
Status file_sheet_document(Server& server, IntakeContext& ctx, docreg::DocumentRecord& doc,
                           const store::SubmissionRecord& sub, const SheetBlank& blank, const SheetFiling& kind);

enum class DocumentFiled { filed, missing, failed };

// How one road files its attachment documents.
struct DocumentFiling {
  std::string sub_id;
  std::string bc_id;
  std::string storage_path;  // the project's storage folder
  std::string issue_by;      // ISSUEBY of every document
  std::string app_default;   // APP when none is registered for the extension
  const char* where = "";    // the procedure named in error lines
};

// One attachment document whose number, sheet, revision and description are set: issued
// today by `road.issue_by`, ID fields, application (`road.app_default` when none is
// registered), storage name, copy of `source` into storage as the storage name and `ext`
// upper-cased (the row's FILEDESC and EXT name the stored file exactly), "NEW" save. A
// missing source is reported (error row) and nothing is written; a failed copy or refused
// save leaves nothing of this call behind. The error is a passing fault (a full or
// unwritable folder) that stopped the copy: the filing is to be tried again later.
Result<DocumentFiled> file_document(Server& server, IntakeContext& ctx, const DocumentFiling& road,
                                    docreg::DocumentRecord& doc, const std::string& source, const std::string& ext);

// Files the e-submission's spreadsheet into `doc` (the caller's copy of the defaults, with
// what the detail file set): blank from the template, filled, the submission-table row
// written (when VEXRASUBTABLE is set), stored as <storage_path>/<Sub ID>_01_A<ext>, saved as
// new, read back, made a folder, workflow started with the sender in the first state's
// comment, saved again. Errors stop the filing (logged "SubcreateXLSubDoc:"): no blank, a
// failed copy into storage, a refused "NEW" save, a fill that a full or unwritable folder
// stopped. A row that cannot be read back is an error-log entry but not a stop.
Status SubcreateXLSubDoc(Server& server, IntakeContext& ctx, const std::string& sub_id,
                         docreg::DocumentRecord& doc, const store::SubmissionRecord& sub,
                         const AttachmentRecords& attachments, const std::string& project,
                         const std::string& storage_path, bool form_file);

struct AttachmentFiling {
  std::vector<std::string> filed;    // register numbers saved and linked
  std::vector<int> without_number;   // positions skipped: no document number
  std::vector<int> missing;          // positions skipped: the file is not in place
  std::vector<int> failed;           // positions stopped: copy or save refused
  std::optional<Error> fault;        // a passing fault that stopped the filing (see file_document)
};

// Files attachments 1..count (the detail, list and form files' positions, 0 when absent,
// excepted) under the spreadsheet document `sheet`. Each: number "<DWGNO>/<REV>", stored as
// <storage_path>/<storage name><extension upper-cased>, saved as new, linked under the
// spreadsheet, its ATTACHLOG row rewritten with the project. One attachment's failure never
// stops the others; a passing fault stops them all.
AttachmentFiling subRegisterAttachMents(Server& server, IntakeContext& ctx, const std::string& sub_id,
                                        const std::string& project, const std::string& bc_id, int csv_index,
                                        int inv_index, int count, const docreg::DocumentRecord& sheet,
                                        AttachmentRecords& attachments, std::vector<docreg::DocumentRecord>& docs,
                                        const std::string& storage_path, int xml_index);

}  // namespace vexra::intake
