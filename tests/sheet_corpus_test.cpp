// Workbooks written by other programs: each opens and saves, or is refused clearly.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "platform/sheet/format.h"
#include "platform/sheet/package.h"
#include "platform/sheet/workbook.h"
#include "support/services.h"

namespace vexra::platform::sheet {
namespace {

namespace fs = std::filesystem;

// ../shared/corpus beside the checkout, or beside the folder of worktrees.
fs::path corpus_dir() {
  // VEXRA_SOURCE_DIR names the source tree. The two candidates are tried in order, the first
  // existing directory wins, and an empty path tells callers to skip.
  fs::path src = VEXRA_SOURCE_DIR;
  for (fs::path p : {src / ".." / "shared" / "corpus" / "xlsx", src / ".." / ".." / "shared" / "corpus" / "xlsx"})
    if (fs::is_directory(p)) return p;
  return {};
}

// Returns an empty string on any open or read failure, so a caller's XML parse or search fails
// visibly instead of this helper.
std::string sheet_xml(const fs::path& xlsx, const std::string& part) {
  auto pkg = Package::open(xlsx);
  if (!pkg) return {};
  auto data = pkg->read(part);
  return data ? *data : std::string();
}

// Each corpus file must open, take a fill of every listed name, save, and reopen with the same
// sheets. The one exception is the encrypted sample, which must be refused as unsupported with
// "encrypted" in its message.
TEST(SheetCorpus, EveryWorkbookOpensAndSavesOrIsRefusedClearly) {
  fs::path dir = corpus_dir();
  if (dir.empty()) GTEST_SKIP() << "corpus not present";
  vexra::testing::TempDir out;
  // Names the corpus files define, among them ones that are constants or whole rows.
  const char* names[] = {"NR_Global_B2", "NR_To_A1", "PeopleCount", "relativeRange1", "relativeRange2",
                         "PeopleData", "Global1", "Global3", "Global4", "Global5", "Local1", "Local2",
                         "MyRef", "MySheetRef", "MyValue", "TEST_RANGE", "TRAP_1", "TRAP_2", "TRAP_3",
                         "test_named_range", "_xlnm.Print_Area", "_xlnm.Print_Titles", "NoSuchName"};
  // Counting opened files keeps the test from passing on a nearly empty corpus; at least 7 must
  // open.
  int opened = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    auto wb = Workbook::open(e.path());
    if (!wb) {
      // Any other file that fails to open breaks this filename expectation, so an unexpected
      // refusal is reported with its message.
      EXPECT_EQ(e.path().filename(), "xlnt-5_encrypted_agile.xlsx") << wb.error().message;
      EXPECT_EQ(wb.error().code, Errc::unsupported);
      EXPECT_NE(wb.error().message.find("encrypted"), std::string::npos) << wb.error().message;
      continue;
    }
    ++opened;
    // Outcomes are ignored here. Names a file lacks or cannot use must simply not stop the fill or
    // the later save. The CRLF value exercises the multi-line path on every file.
    for (const char* n : names) wb->set_name(n, "Filled 1\r\nFilled 2");
    fs::path saved = out / e.path().filename().string();
    ASSERT_TRUE(wb->save(saved).ok());
    auto again = Workbook::open(saved);
    ASSERT_TRUE(again.ok()) << again.error().message;
    // The reopened save must list the same sheets as the workbook in memory, so filling and saving
    // add, drop and rename none.
    EXPECT_EQ(again->sheet_names(), wb->sheet_names());
  }
  EXPECT_GE(opened, 7);
}

TEST(SheetCorpus, WritesTheNamesOfForeignWorkbooks) {
  fs::path dir = corpus_dir();
  if (dir.empty()) GTEST_SKIP() << "corpus not present";
  vexra::testing::TempDir out;
  // cells is the number of cells a write reached; it is 0 for unusable names.
  struct Case { const char* file; const char* name; NameOutcome::Status status; size_t cells; };
  const Case cases[] = {
      {"openpyxl-merge_range.xlsx", "TRAP_2", NameOutcome::Status::written, 13},
      {"openpyxl-merge_range.xlsx", "TEST_RANGE", NameOutcome::Status::written, 4},
      {"closedxml-LO-named-ranges-global.xlsx", "Global4", NameOutcome::Status::unusable, 0},
      {"closedxml-LO-named-ranges-global.xlsx", "Local2", NameOutcome::Status::written, 2},
      {"closedxml-DefinedNames.xlsx", "relativeRange2", NameOutcome::Status::written, 1},
      {"unicodeSheetName.xlsx", "test_named_range", NameOutcome::Status::written, 9},
      {"xlnt-19_defined_names.xlsx", "_xlnm.Print_Titles", NameOutcome::Status::unusable, 0},
      {"openpyxl-NameWithValueBug.xlsx", "MySheetValue", NameOutcome::Status::unusable, 0},
  };
  for (const auto& c : cases) {
    // A case whose file is absent from the corpus is skipped on its own, without failing.
    if (!fs::exists(dir / c.file)) continue;
    auto wb = Workbook::open(dir / c.file);
    ASSERT_TRUE(wb.ok()) << c.file << ": " << wb.error().message;
    NameOutcome o = wb->set_name(c.name, "v");
    EXPECT_EQ(o.status, c.status) << c.file << " " << c.name << ": " << o.detail;
    EXPECT_EQ(o.cells, c.cells) << c.file << " " << c.name;
  }
  // A prefixed namespace ("x:") and absolute relationship targets: the value lands in the
  // sheet the name points at, in the same prefix.
  fs::path saved = out / "closedxml.xlsx";
  auto wb = Workbook::open(dir / "closedxml-DefinedNames.xlsx");
  ASSERT_TRUE(wb.ok());
  wb->set_name("relativeRange2", "far right");
  ASSERT_TRUE(wb->save(saved).ok());
  std::string xml = sheet_xml(saved, "xl/worksheets/sheet1.xml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  // XFD1 is the far right cell of row 1. The XPath matches any element with that r attribute
  // regardless of namespace prefix, so the checks below can see which prefix the writer used.
  pugi::xml_node c = doc.select_node("//*[@r='XFD1']").node();
  ASSERT_TRUE(c);
  // Names compare with their prefix, so an unprefixed c element written into this sheet would fail
  // here.
  EXPECT_STREQ(c.name(), "x:c");
  EXPECT_STREQ(c.child("x:is").child_value("x:t"), "far right");
}

TEST(SheetCorpus, EncryptedWorkbookIsNoSpreadsheetWeCanFill) {
  fs::path f = corpus_dir() / "xlnt-5_encrypted_agile.xlsx";
  // Checks that corpus_dir() is non-empty as well, since an empty result would turn f into a bare
  // relative path.
  if (corpus_dir().empty() || !fs::exists(f)) GTEST_SKIP() << "corpus not present";
  // An encrypted package is refused by format detection itself. output_extension, which uses the
  // detected format when none is requested, fails as well.
  auto fmt = detect_format(f);
  ASSERT_FALSE(fmt.ok());
  EXPECT_EQ(fmt.error().code, Errc::unsupported);
  auto ext = output_extension(f, "");
  EXPECT_FALSE(ext.ok());
}

}  // namespace
}  // namespace vexra::platform::sheet
