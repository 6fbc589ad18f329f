// The submission spreadsheet on workbooks made here, read back from the saved package.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "fixtures/intake_context.h"
#include "intake/form_document.h"
#include "intake/submission_sheet.h"
#include "platform/sheet/package.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/sheet_cells.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
namespace sheet = platform::sheet;
using testing::IntakeFixture;
using testing::sub_field;
using testing::write_file;

// The text or number a cell of a saved workbook holds ("" when the cell is absent).
std::string cell(const fs::path& xlsx, int sheet_no, const std::string& ref) {
  // Opening the package first makes a file that is not a readable package fail the test, rather
  // than only reading back as an empty string from saved_cell.
  EXPECT_TRUE(sheet::Package::open(xlsx).ok());
  return testing::saved_cell(xlsx, sheet_no, ref);
}

// Two sheets; "Site" has a definition of its own on each; "Spare" is never written.
sheet::BuilderBook template_book() {
  sheet::BuilderBook b;
  b.sheets = {{"Form", ""}, {"Copy", ""}};
  // The third field limits a name to one sheet: "Site" is defined on sheet 0 and again on sheet 1,
  // so one field reaches D1 on both sheets. "Fee" exists only on Copy, and "APPNAME" is upper
  // case, yet the AppName field reaches A1, so names are matched regardless of case.
  b.names = {{"APPNAME", "Form!$A$1", std::nullopt},  {"AppNo", "Form!$B$1", std::nullopt},
             {"Attachments", "Form!$C$1", std::nullopt}, {"Site", "Form!$D$1", 0u},
             {"Site", "Copy!$D$1", 1u},                {"Fee", "Copy!$A$2", std::nullopt}};
  return b;
}

// Only the file name, drawing number and title are set; every other field of the record keeps its
// default.
AttachmentRecord attachment(std::string name, std::string dwgno, std::string title) {
  AttachmentRecord a;
  a.AttachName = std::move(name);
  a.DWGNO = std::move(dwgno);
  a.TITLE = std::move(title);
  return a;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(f.dir / "tpl");
    // write_xlsx always produces an OOXML package, so the ".XLS" name and TemplateFormat on the
    // next lines disagree with the file's real content.
    ASSERT_TRUE(sheet::write_xlsx(f.dir / "tpl" / "SUBFORM.XLS", template_book()).ok());
    // Appending the empty path element leaves Path ending in a separator.
    f.templates.SUBTEMPLATE.Path = (f.dir / "tpl" / "").string();
    f.templates.SUBTEMPLATE.FileName = "SUBFORM.XLS";
    f.templates.SUBTEMPLATE.TemplateFormat = ".XLS";
  }
  // Only SubID is set, and "SUB42" is what names the work folder and the blank's file.
  store::SubmissionRecord sub() {
    store::SubmissionRecord s;
    s.SubID = "SUB42";
    return s;
  }
  IntakeFixture f;
};

TEST_F(SheetTest, BlankIsNamedAfterTheTemplatesRealFormat) {
  auto ctx = f.context();
  // With false, the default SUBTEMPLATE is used, not a template picked from the form document. The
  // name is traced as SubID "SUB42" plus "_01_01", plus the extension read from the template's
  // content.
  auto blank = CreateXLBlank(ctx, sub(), false);

  ASSERT_TRUE(blank.ok()) << blank.error().message;
  EXPECT_EQ(blank->extension, ".xlsx");  // the file is OOXML whatever ".XLS" says
  EXPECT_EQ(blank->path, f.work("SUB42") / "SUB42_01_01.xlsx");
  EXPECT_TRUE(fs::exists(blank->path));
  EXPECT_EQ(submission_sheet_extension(f.templates.SUBTEMPLATE).value_or(""), ".xlsx");
  EXPECT_TRUE(f.services.logged("SUB42:Initialising SubMission Document(excel)"));
}

TEST_F(SheetTest, FormFileChoosesTheTemplateOfItsRootName) {
  ASSERT_TRUE(sheet::write_xlsx(f.dir / "tpl" / "HOUSE.xlsx", template_book()).ok());
  store::TemplateRecord house;
  house.Path = (f.dir / "tpl" / "").string();
  house.FileName = "HOUSE.xlsx";
  store::TemplateRecord no_file;
  no_file.FileName = "GONE.xlsx";
  // "LostForm" maps to a record whose file does not exist; "LGPFullPlansSubmission1_0" maps to the
  // real HOUSE.xlsx, yet its case still expects the default.
  f.services.docmaps = {{"HouseholderForm", house}, {"LostForm", no_file}, {"LGPFullPlansSubmission1_0", house}};
  struct Case {
    std::string root;
    std::string chosen;
  };
  // The namespace prefix is dropped before lookup, so "lg:HouseholderForm" finds the
  // HouseholderForm docmap. A docmap whose file is missing falls back to SUBFORM.XLS, and so does
  // the LGPFullPlansSubmission1_0 root even though its docmap is usable.
  for (const Case& c : std::vector<Case>{{"lg:HouseholderForm", "HOUSE.xlsx"},
                                         {"LostForm", "SUBFORM.XLS"},
                                         {"LGPFullPlansSubmission1_0", "SUBFORM.XLS"}}) {
    SCOPED_TRACE(c.root);
    // Each round rewrites and reloads the form into f.state before making the context, so the
    // blank sees that round's root element.
    write_file(f.dir / "form.xml", "<" + c.root + " xmlns:lg='urn:x'><Details/></" + c.root + ">");
    ASSERT_TRUE(load_form_document(f.state, f.dir / "form.xml").ok());
    auto ctx = f.context();
    auto blank = CreateXLBlank(ctx, sub(), true);
    ASSERT_TRUE(blank.ok()) << blank.error().message;
    EXPECT_EQ(blank->used.FileName, c.chosen);
  }
  EXPECT_TRUE(f.services.logged("Looking for a docmap of HouseholderForm"));
}

TEST_F(SheetTest, FillWritesEveryMappedNameOnEverySheetAndReportsTheMissing) {
  // "Missing" has no defined name in the workbook, so it is reported missing. The field with an
  // empty name appears in neither list. AppNo and Attachments are written after the fields, from
  // the Sub ID and the attachment list.
  f.sub_fields = {sub_field("AppName"), sub_field("Missing"), sub_field(""), sub_field("Site"), sub_field("Fee")};
  f.sub_fields[0].Value = "Jane O Brien";
  f.sub_fields[1].Value = "lost";
  f.sub_fields[2].Value = "no name";
  f.sub_fields[3].Value = "12 High Street";
  f.sub_fields[4].Value = "250";
  auto ctx = f.context();
  auto blank = CreateXLBlank(ctx, sub(), false);
  ASSERT_TRUE(blank.ok());
  // The empty record and the CSV lack a drawing number, so they are left out. The apostrophe in
  // "D'OR.PDF" also becomes a blank, giving "D OR.PDF".
  AttachmentRecords atts{AttachmentRecord{}, attachment("PLAN.PDF", "SUB42-1-101", "Plan, north: side"),
                         attachment("SUB42.CSV", "", "details"), attachment("D'OR.PDF", "SUB42-2-7", "Elevation")};

  auto report = subFillXLSubDoc(ctx, blank->path, atts, "SUB42");

  ASSERT_TRUE(report.ok()) << report.error().message;
  EXPECT_EQ(report->missing, (std::vector<std::string>{"Missing"}));
  EXPECT_EQ(report->written, (std::vector<std::string>{"AppName", "Site", "Fee", "AppNo", "Attachments"}));
  EXPECT_EQ(cell(blank->path, 1, "A1"), "Jane O Brien");
  EXPECT_EQ(cell(blank->path, 1, "B1"), "SUB42");
  EXPECT_EQ(cell(blank->path, 1, "D1"), "12 High Street");
  EXPECT_EQ(cell(blank->path, 2, "D1"), "12 High Street");
  EXPECT_EQ(cell(blank->path, 2, "A2"), "250");
  // Only documents with a number are listed; comma and colon become single blanks. A cell
  // keeps its line breaks as LF.
  EXPECT_EQ(attachment_list_text(atts), "PLAN.PDF - Plan north side\r\nD OR.PDF - Elevation\r\n");
  // The same list as above, read back from the saved cell, with each CRLF stored as a single LF.
  EXPECT_EQ(cell(blank->path, 1, "C1"), "PLAN.PDF - Plan north side\nD OR.PDF - Elevation\n");
  for (const char* line : {"SUB42:Building Submission Doc", "Number of sheets = 2", "About to save spreadsheet",
                           "Spreadsheet done"})
    EXPECT_TRUE(f.services.logged(line)) << line;
}

// Every part a fill may touch, to compare two filled workbooks by content.
std::string parts_of(const fs::path& xlsx) {
  auto pkg = sheet::Package::open(xlsx);
  EXPECT_TRUE(pkg.ok());
  // A package that cannot be opened yields an empty string; the EXPECT above has already failed
  // the test.
  if (!pkg) return {};
  std::string all;
  for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                           "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
    all += std::string(part) + ":" + pkg->read(part).value_or("(none)") + "\n";
  return all;
}

TEST_F(SheetTest, BlankFilledFromTheKeptTemplateHoldsWhatFillingTheFileGives) {
  f.sub_fields = {sub_field("AppName"), sub_field("Site")};
  f.sub_fields[0].Value = "Jane O Brien";
  f.sub_fields[1].Value = "12 High Street";
  auto ctx = f.context();
  AttachmentRecords atts{attachment("PLAN.PDF", "SUB42-1-101", "Plan"), attachment("ELEV.PDF", "SUB42-2-7", "Elevation")};
  auto blank = CreateXLBlank(ctx, sub(), false);
  ASSERT_TRUE(blank.ok());
  const fs::path by_file = f.dir / "by_file.xlsx";
  // The copy is taken before any fill, so by_file is an untouched blank that is filled through the
  // path overload.
  fs::copy_file(blank->path, by_file);
  ASSERT_TRUE(subFillXLSubDoc(ctx, by_file, atts, "SUB42").ok());

  // Twice from the template: the first fill must leave nothing in the kept one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto again = CreateXLBlank(ctx, sub(), false);
    ASSERT_TRUE(again.ok());
    // This passes the blank result itself, not its path. No Fee field exists here, so "Fee" is
    // absent from the written list.
    auto report = subFillXLSubDoc(ctx, *again, atts, "SUB42");
    ASSERT_TRUE(report.ok()) << report.error().message;
    EXPECT_EQ(report->written, (std::vector<std::string>{"AppName", "Site", "AppNo", "Attachments"}));
    // Both rounds must equal the file-based fill part for part, which fails if the first round
    // altered the template kept for reuse.
    EXPECT_EQ(parts_of(again->path), parts_of(by_file));
  }
}

TEST_F(SheetTest, TemplateChangedOnDiskIsUsedForTheNextSubmission) {
  auto ctx = f.context();
  auto first = CreateXLBlank(ctx, sub(), false);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(subFillXLSubDoc(ctx, *first, {}, "SUB42").ok());
  EXPECT_EQ(cell(first->path, 1, "B1"), "SUB42");

  // The new template moves the Sub ID; the file is replaced under the same name.
  sheet::BuilderBook moved = template_book();
  // names[1] is "AppNo": moving it to E5 shows whether the next blank reads the replaced file or a
  // copy kept from before.
  moved.names[1].ref = "Form!$E$5";
  ASSERT_TRUE(sheet::write_xlsx(f.dir / "tpl" / "SUBFORM.XLS", moved).ok());
  auto second = CreateXLBlank(ctx, sub(), false);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(subFillXLSubDoc(ctx, *second, {}, "SUB42").ok());
  EXPECT_EQ(cell(second->path, 1, "E5"), "SUB42");
  // B1 is empty in the new template, so a value there would mean the old template was reused.
  EXPECT_EQ(cell(second->path, 1, "B1"), "");

  // A template replaced by a legacy workbook changes the extension its documents get.
  std::string legacy(1024, '\0');
  legacy.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  legacy[0x1E] = 9;
  // The extension is judged from the file's bytes, not its name, so replacing the content under
  // the same ".XLS" name changes the answer from ".xlsx" to ".xls".
  write_file(f.dir / "tpl" / "SUBFORM.XLS", legacy);
  EXPECT_EQ(submission_sheet_extension(f.templates.SUBTEMPLATE).value_or(""), ".xls");
}

TEST_F(SheetTest, AttachmentListIsEmptyWithoutDocumentNumbers) {
  // A drawing number of only blanks counts as none, so no line is listed and the result is empty
  // rather than a lone CRLF.
  EXPECT_EQ(attachment_list_text({AttachmentRecord{}, attachment("A.PDF", "  ", "a")}), "");
}

TEST_F(SheetTest, FailedFillIsReportedAndNotLoggedAsDone) {
  // Content that is not a package makes the fill fail when it opens the file.
  write_file(f.dir / "broken.xlsx", "not a workbook");
  auto ctx = f.context();

  auto report = subFillXLSubDoc(ctx, f.dir / "broken.xlsx", {}, "SUB42");

  EXPECT_FALSE(report.ok());
  // The error line carries the Sub ID prefix, and the success line below must not appear after a
  // failure.
  EXPECT_TRUE(f.services.logged_error("SUB42:Spreadsheet not filled:"));
  EXPECT_FALSE(f.services.logged("Spreadsheet done"));
}

}  // namespace
}  // namespace vexra::intake
