/*
 * Prepares and fills the submission spreadsheet. CreateXLBlank copies the chosen template into the
 * submission's work folder as "<SubID>_01_01" plus the template's extension. fill_submission_sheet
 * opens that workbook, or a template directly, and sets each mapped field, the application number,
 * the attachment list and, when given, PPREF as workbook names. It then saves the workbook and
 * returns the fill report. The two subFill wrappers differ only in where the attachment list comes
 * from and whether PPREF is set.
 */
#include "intake/submission_sheet.h"

#include <system_error>

#include "core/text_routines.h"
#include "intake/field_text.h"
#include "intake/form_document.h"
#include "platform/sheet/format.h"
#include "platform/sheet/template_cache.h"
#include "platform/write_error.h"

namespace vexra::intake {
namespace fs = std::filesystem;
namespace sheet = platform::sheet;

namespace {

// The docmap of this form is never looked up; it always gets SUBTEMPLATE.
constexpr const char* kFullPlansForm = "LGPFullPlansSubmission1_0";

// A template counts only with a non-empty file path that is a regular file; a file-system error
// counts as none.
bool has_file(const store::TemplateRecord& t) {
  std::error_code ec;
  return !t.file().empty() && fs::is_regular_file(t.file(), ec);
}

store::TemplateRecord choose_template(IntakeContext& ctx, bool form_file) {
  // Without a form file, the general SUBTEMPLATE is used and no docmap is looked up.
  if (!form_file) return ctx.templates.SUBTEMPLATE;
  const std::string root = form_root_base_name(ctx.state);
  ctx.services.status("Looking for a docmap of " + root);
  if (root != kFullPlansForm) {
    // The docmap's template is used only when its row exists and its file is there; otherwise the
    // code falls back to SUBTEMPLATE.
    if (auto t = ctx.services.template_for_docmap(root); t && has_file(*t)) return *t;
  }
  return ctx.templates.SUBTEMPLATE;
}

}  // namespace

Result<SheetBlank> CreateXLBlank(IntakeContext& ctx, const store::SubmissionRecord& sub, bool form_file) {
  ctx.services.status(sub.SubID + ":Initialising SubMission Document(excel)");
  SheetBlank blank;
  blank.used = choose_template(ctx, form_file);
  // The extension comes from the chosen template; a failure here stops before anything is copied.
  auto ext = submission_sheet_extension(blank.used);
  if (!ext) return ext.error();
  blank.extension = *ext;
  auto work = work_folder(ctx.settings, sub.SubID);
  if (!work) return work.error();
  // For example, SubID "S42" with extension ".xlsx" gives "<work folder>/S42_01_01.xlsx".
  blank.path = *work / (sub.SubID + "_01_01" + blank.extension);
  std::error_code ec;
  fs::create_directories(*work, ec);
  // The copy is skipped when the folder could not be made, and it overwrites an earlier blank of
  // the same name. Both failures are reported by the one error below.
  if (!ec) fs::copy_file(blank.used.file(), blank.path, fs::copy_options::overwrite_existing, ec);
  if (ec) return write_error("cannot copy " + blank.used.file() + " to " + blank.path.string(), *work, ec);
  return blank;
}

namespace {
std::string list_line(const std::string& name, const std::string& title) {
  // Each entry becomes one "name - title" line ended by CRLF, with both parts passed through
  // clean_field_value.
  return clean_field_value(name, false, false) + " - " + clean_field_value(title, false, false) + "\r\n";
}
}  // namespace

std::string attachment_list_text(const AttachmentRecords& attachments) {
  std::string text;
  for (const auto& a : attachments)
    if (!core::CleanStr(a.DWGNO).empty()) text += list_line(a.AttachName, a.TITLE);
  return text;
}

std::string attachment_list_text(const clsAttachment& set) {
  std::string text;
  for (const auto& i : set.items())
    if (i.COMPRESSED) text += list_line(i.FileName, i.TITLE);
  return text;
}

Result<sheet::FillReport> fill_submission_sheet(IntakeContext& ctx, const SheetToFill& to_fill, const std::string& sub_id,
                                                const std::string& attachments_text,
                                                const std::optional<std::string>& ppref) {
  Services& log = ctx.services;
  // Each failure is logged once as "<sub_id>:Spreadsheet not filled:<message>" and returned as it
  // is.
  auto fail = [&](const Error& e) -> Result<sheet::FillReport> {
    log.error_line(sub_id + ":Spreadsheet not filled:" + e.message);
    return e;
  };
  const fs::path& workbook = to_fill.path;
  // With a template file, both the format and the opened workbook come from the template, and the
  // result is saved to to_fill.path.
  const bool from_template = !to_fill.template_file.empty();
  log.status(sub_id + ":Building Submission Doc");
  log.status("About to open workbook " + workbook.string());
  auto format = from_template ? sheet::template_format(to_fill.template_file) : sheet::detect_format(workbook);
  if (!format) return fail(format.error());
  sheet::ConvertOptions convert;
  // The runner is handed on for workbooks that need converting on open or on save.
  convert.runner = &ctx.runner;
  auto wb = from_template ? sheet::open_template(to_fill.template_file, convert) : sheet::Workbook::open(workbook, convert);
  if (!wb) return fail(wb.error());
  log.status("About to query sheets");
  log.status("Number of sheets = " + std::to_string(wb->sheet_names().size()));

  // A name the template lacks is no failure: every outcome goes into the report.
  for (const auto& field : ctx.sub_fields) {
    // Fields with an empty FieldName are skipped.
    if (!field.FieldName.empty()) wb->set_name(field.FieldName, field.Value);
  }
  wb->set_name("AppNo", sub_id);
  wb->set_name("Attachments", attachments_text);
  // PPREF is set only when given, which subFillXLPlanDoc does and subFillXLSubDoc does not.
  if (ppref) wb->set_name("PPREF", *ppref);

  log.status("About to save spreadsheet");
  // The workbook in the work folder is a working copy: its stored copy is what is kept.
  if (auto saved = wb->save(workbook, *format, convert, platform::files::Sync::working_copy); !saved) return fail(saved.error());
  log.status("About to close spreadsheet");
  log.status("Spreadsheet done");
  // The report lists the outcome of every set_name, names the workbook lacks included.
  return wb->report();
}

Result<sheet::FillReport> subFillXLSubDoc(IntakeContext& ctx, const SheetToFill& workbook,
                                          const AttachmentRecords& attachments, const std::string& sub_id) {
  return fill_submission_sheet(ctx, workbook, sub_id, attachment_list_text(attachments), std::nullopt);
}

Result<sheet::FillReport> subFillXLPlanDoc(IntakeContext& ctx, const SheetToFill& workbook, const clsAttachment& set,
                                           const std::string& sub_id, const std::string& ppref) {
  return fill_submission_sheet(ctx, workbook, sub_id, attachment_list_text(set), ppref);
}

}  // namespace vexra::intake
