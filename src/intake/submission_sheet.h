// The submission spreadsheet: a blank copy of the workbook template in the submission's
// folder, filled at its defined names with the field map's values, the Sub ID and the list
// of attached documents.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "intake/attachment_record.h"
#include "intake/attachment_set.h"
#include "intake/services.h"
#include "platform/result.h"
#include "platform/sheet/workbook.h"
#include "store/submission_log.h"
#include "store/templates.h"

namespace vexra::intake {

using store::submission_sheet_extension;

struct SheetBlank {
  std::filesystem::path path;      // <work>/<Sub ID>_01_01<extension>
  store::TemplateRecord used;      // the template it was copied from
  std::string extension;           // submission_sheet_extension(used)
};

// A workbook to fill: a file read as it is, or a blank made by CreateXLBlank, which is
// filled from its template as parsed once per run (the blank being its copy).
struct SheetToFill {
  SheetToFill(std::filesystem::path file) : path(std::move(file)) {}
  SheetToFill(const SheetBlank& blank) : path(blank.path), template_file(blank.used.file()) {}
  std::filesystem::path path;           // where the filled workbook is saved
  std::filesystem::path template_file;  // empty: path is opened itself
};

// Copies the template to the submission's folder (made when missing; an old copy is
// replaced). The template is SUBTEMPLATE; for a form-file submission the one whose DOCMAP is
// the form document's root name, unless that name is "LGPFullPlansSubmission1_0" or no such
// template has a file. Errors: no template file, an unknown format, the copy.
Result<SheetBlank> CreateXLBlank(IntakeContext& ctx, const store::SubmissionRecord& sub, bool form_file);

// One line per attachment that has a document number: name " - " title CRLF (both cleaned).
std::string attachment_list_text(const AttachmentRecords& attachments);
// One line per compressed item of the set (those carry the documents): file name " - "
// title CRLF (both cleaned).
std::string attachment_list_text(const clsAttachment& set);

// Writes the field map's values at the names of their FIELDNAMEs (entry 0 onwards), then
// "AppNo" (the Sub ID), "Attachments" and, when given, "PPREF", and saves the workbook in
// its own format. Names the template lacks are only noted in the report. A workbook that
// cannot be opened or saved is logged with the Sub ID and returned as an error: the file
// is then still the blank template.
Result<platform::sheet::FillReport> fill_submission_sheet(IntakeContext& ctx, const SheetToFill& workbook,
                                                          const std::string& sub_id,
                                                          const std::string& attachments_text,
                                                          const std::optional<std::string>& ppref);

// The e-submission's fill: the attachment list from the attachment records.
Result<platform::sheet::FillReport> subFillXLSubDoc(IntakeContext& ctx, const SheetToFill& workbook,
                                                    const AttachmentRecords& attachments, const std::string& sub_id);

// The Planning Portal submission's fill: the list from the attachment set, and "PPREF".
Result<platform::sheet::FillReport> subFillXLPlanDoc(IntakeContext& ctx, const SheetToFill& workbook,
                                                     const clsAttachment& set, const std::string& sub_id,
                                                     const std::string& ppref);

}  // namespace vexra::intake
