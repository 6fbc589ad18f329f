// Filling workbooks made here, read back from the saved XML.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>

#include "platform/sheet/package.h"
#include "platform/sheet/workbook.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/services.h"

namespace vexra::platform::sheet {
namespace {

namespace fs = std::filesystem;
using vexra::testing::TempDir;

// Snapshot of one saved cell. exists is false when no c element has the ref. type and style hold
// the t and s attributes, value holds the v text, text holds the inline string, and formula tells
// whether an f child is present.
struct Cell {
  bool exists = false;
  std::string type, style, value, text;
  bool formula = false;
};

// An open failure is recorded as a non-fatal expectation and an empty string is returned, so the
// calling check fails with its own context.
std::string part_of(const fs::path& xlsx, const std::string& part) {
  auto pkg = Package::open(xlsx);
  EXPECT_TRUE(pkg.ok()) << pkg.error().message;
  if (!pkg) return {};
  auto data = pkg->read(part);
  return data ? *data : std::string();
}

// The sheet number picks the part xl/worksheets/sheet<N>.xml directly. ref is spliced into the
// XPath unescaped and matches unprefixed c elements only.
Cell cell_at(const fs::path& xlsx, int sheet, const std::string& ref) {
  pugi::xml_document doc;
  std::string xml = part_of(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  // parse_ws_pcdata_single keeps text that is only whitespace when it is an element's sole child,
  // so an all-space value is still read back.
  EXPECT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single));
  Cell c;
  pugi::xml_node n = doc.select_node(("//c[@r='" + ref + "']").c_str()).node();
  if (!n) return c;
  c.exists = true;
  c.type = n.attribute("t").value();
  c.style = n.attribute("s").value();
  c.value = n.child_value("v");
  c.text = n.child("is").child_value("t");
  c.formula = static_cast<bool>(n.child("f"));
  return c;
}

// Positions ("r") of the rows of a sheet, or of the cells of one row, in file order.
std::vector<std::string> order_of(const fs::path& xlsx, int sheet, const char* xpath) {
  pugi::xml_document doc;
  doc.load_string(part_of(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml").c_str());
  std::vector<std::string> out;
  for (auto x : doc.select_nodes(xpath)) out.push_back(x.node().attribute("r").value());
  return out;
}

Workbook open_or_die(const fs::path& p) {
  auto wb = Workbook::open(p);
  EXPECT_TRUE(wb.ok()) << wb.error().message;
  return std::move(*wb);
}

// Sheet Data has A1 as a SUM formula with style 1, C1 as a number, and B5 as a shared string with
// style 1. The second sheet's apostrophe forces quoted, doubled references. Title and Both are
// each defined twice, in different scopes (index 0u, 1u or nullopt), and Grid spans two areas.
BuilderBook two_sheets() {
  BuilderBook b;
  b.sheets = {{"Data", R"(<row r="1"><c r="A1" s="1"><f>SUM(1,2)</f><v>3</v></c><c r="C1"><v>9</v></c></row>)"
                       R"(<row r="5"><c r="B5" s="1" t="s"><v>0</v></c></row>)"},
              {"It's mine", ""}};
  b.names = {{"AppNo", "'It''s mine'!$B$2", std::nullopt},
             {"Title", "Data!$A$1", 0u},
             {"Title", "'It''s mine'!$A$1", 1u},
             {"Both", "Data!C3", std::nullopt},
             {"Both", "'It''s mine'!$C$3", 1u},
             {"Grid", "Data!$A$7:$B$8,Data!$D$1", std::nullopt},
             {"Attachments", "Data!$B$5", std::nullopt},
             {"Nothing", "Data!$E$1", std::nullopt}};
  // Adds a calcChain part, which the recalculation test expects a save to remove.
  b.calc_chain = true;
  return b;
}

class SheetWorkbook : public ::testing::Test {
 protected:
  // SetUp rewrites the file before each test, so tests that overwrite path do not affect one
  // another.
  void SetUp() override { ASSERT_TRUE(write_xlsx(path, two_sheets()).ok()); }
  TempDir dir;
  fs::path path = dir / "SUB42_01_01.XLS";  // the intake's blank: named .XLS, holds .xlsx
};

TEST_F(SheetWorkbook, WritesWorkbookAndSheetScopedNamesOnEverySheet) {
  auto wb = open_or_die(path);
  EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{"Data", "It's mine"}));
  // Lookup ignores case: "appno" finds AppNo.
  EXPECT_EQ(wb.set_name("appno", "SUB42").status, NameOutcome::Status::written);
  EXPECT_EQ(wb.set_name("Title", "Extension").cells, 2u);
  EXPECT_EQ(wb.set_name("Both", "x").cells, 2u);  // global on Data, local on the other sheet
  NameOutcome grid = wb.set_name("Grid", "7");
  // Grid covers A7:B8, which is 2×2 = 4 cells, plus D1, for 5 in all.
  EXPECT_EQ(grid.cells, 5u);
  // An empty value still counts as written; E1 is created and left without content.
  EXPECT_EQ(wb.set_name("Nothing", "").status, NameOutcome::Status::written);
  ASSERT_TRUE(wb.save(path).ok());

  EXPECT_EQ(cell_at(path, 2, "B2").text, "SUB42");
  EXPECT_EQ(cell_at(path, 1, "A1").text, "Extension");
  EXPECT_EQ(cell_at(path, 2, "A1").text, "Extension");
  EXPECT_EQ(cell_at(path, 1, "C3").text, "x");
  EXPECT_EQ(cell_at(path, 2, "C3").text, "x");
  for (const char* ref : {"A7", "B7", "A8", "B8", "D1"}) {
    Cell c = cell_at(path, 1, ref);
    EXPECT_EQ(c.value, "7") << ref;
    // "7" is stored as a number, so the t attribute is absent.
    EXPECT_EQ(c.type, "") << ref;
  }
  Cell cleared = cell_at(path, 1, "E1");
  EXPECT_TRUE(cleared.exists);
  EXPECT_EQ(cleared.value + cleared.text, "");
  // Rows and cells stay in order around the inserted ones.
  EXPECT_EQ(order_of(path, 1, "//row"), (std::vector<std::string>{"1", "3", "5", "7", "8"}));
  // D1 and E1, created by Grid and Nothing, follow C1 in column order, and rows 7 and 8 came after
  // 5 above.
  EXPECT_EQ(order_of(path, 1, "//row[@r='1']/c"), (std::vector<std::string>{"A1", "C1", "D1", "E1"}));
}

// Writes made before copy() (AppNo) appear in both copies. Later writes stay in the copy that made
// them and never reach the original. A wrap format added to the first copy stays out of the other
// files' styles.
TEST_F(SheetWorkbook, CopiesAreFilledApartAndCarryWhatWasWrittenBefore) {
  auto original = open_or_die(path);
  original.parse_all();
  original.set_name("AppNo", "SUB1");
  auto first = original.copy();
  auto second = original.copy();
  ASSERT_TRUE(first.ok() && second.ok());
  first->set_name("Title", "first");
  first->set_name("Attachments", "a\nb");  // multi-line: the copy's styles gain a wrapping format
  second->set_name("Title", "second");
  const fs::path a = dir / "a.xlsx", b = dir / "b.xlsx", o = dir / "o.xlsx";
  ASSERT_TRUE(first->save(a).ok());
  ASSERT_TRUE(second->save(b).ok());
  ASSERT_TRUE(original.save(o).ok());

  EXPECT_EQ(cell_at(a, 2, "B2").text, "SUB1");
  EXPECT_EQ(cell_at(b, 2, "B2").text, "SUB1");
  EXPECT_EQ(cell_at(a, 1, "A1").text, "first");
  EXPECT_EQ(cell_at(b, 1, "A1").text, "second");
  // Title was set only on the copies, so the original's A1 keeps its formula.
  EXPECT_TRUE(cell_at(o, 1, "A1").formula);  // the original's own cell as it was
  EXPECT_EQ(cell_at(b, 1, "B5").style, "1");
  EXPECT_NE(cell_at(a, 1, "B5").style, "1");
  // The untouched second copy and the original have byte-identical styles, so the new wrapping
  // format went into the first copy alone.
  EXPECT_EQ(part_of(o, "xl/styles.xml"), part_of(b, "xl/styles.xml"));
  // A copy's report starts with the writes made before copying, in order, then adds its own.
  EXPECT_EQ(first->report().written, (std::vector<std::string>{"AppNo", "Title", "Attachments"}));
}

// Missing and unusable names both go into report().missing in call order, while outcomes keep each
// status. A failing name does not stop later writes: Title, set last, is still written.
TEST_F(SheetWorkbook, ReportsMissingAndUnusableNamesAndGoesOn) {
  BuilderBook b = two_sheets();
  b.names.push_back({"Broken", "Data!#REF!", std::nullopt});
  b.names.push_back({"Constant", "9.99", std::nullopt});
  b.names.push_back({"Column", "Data!$A:$A", std::nullopt});
  b.names.push_back({"Elsewhere", "[1]Data!$A$1", std::nullopt});
  b.names.push_back({"NoSheet", "Gone!$A$1", std::nullopt});
  b.names.push_back({"Huge", "Data!$A$1:$Z$10000", std::nullopt});
  ASSERT_TRUE(write_xlsx(path, b).ok());
  auto wb = open_or_die(path);
  // PPREF and the empty name are not defined, so they are missing. Indices 3 to 8 exist but point
  // at a broken reference, a constant, a whole column, an external book, an unknown sheet and a
  // 26×10000 = 260000-cell range, so each is unusable with a detail.
  const char* order[] = {"PPREF", "AppNo", "", "Broken", "Constant", "Column", "Elsewhere", "NoSheet", "Huge", "Title"};
  for (const char* n : order) wb.set_name(n, "v");
  const FillReport& r = wb.report();
  EXPECT_EQ(r.written, (std::vector<std::string>{"AppNo", "Title"}));
  EXPECT_EQ(r.missing, (std::vector<std::string>{"PPREF", "", "Broken", "Constant", "Column", "Elsewhere",
                                                 "NoSheet", "Huge"}));
  ASSERT_EQ(r.outcomes.size(), 10u);
  EXPECT_EQ(r.outcomes[0].status, NameOutcome::Status::missing);
  for (size_t i = 3; i < 9; ++i) {
    EXPECT_EQ(r.outcomes[i].status, NameOutcome::Status::unusable) << r.outcomes[i].name;
    EXPECT_FALSE(r.outcomes[i].detail.empty()) << r.outcomes[i].name;
  }
  ASSERT_TRUE(wb.save(path).ok());
  EXPECT_EQ(cell_at(path, 1, "A1").text, "v");
}

// Only plain decimals are stored numerically here; leading zeros, exponent form and 17 digits are
// expected as text. Control characters are dropped, while XML specials and padding spaces survive.
// Text shaped like an _xHHHH_ escape has its underscore written as _x005F_, so readers do not
// unescape it.
TEST_F(SheetWorkbook, WritesNumbersAsNumbersAndEverythingElseAsSafeText) {
  struct Case { const char* value; const char* type; const char* stored; };
  const Case cases[] = {
      {"42", "", "42"},
      {"-3.5", "", "-3.5"},
      {"007", "inlineStr", "007"},
      {"1E5", "inlineStr", "1E5"},
      {"12345678901234567", "inlineStr", "12345678901234567"},
      {"<a & \"b\">\x01\x0B", "inlineStr", "<a & \"b\">"},
      {"_x0041_", "inlineStr", "_x005F_x0041_"},
      {"  padded  ", "inlineStr", "  padded  "},
  };
  for (const auto& c : cases) {
    // Each case reopens and overwrites the same file, so every case reads back only its own value.
    auto wb = open_or_die(path);
    wb.set_name("AppNo", c.value);
    ASSERT_TRUE(wb.save(path).ok());
    Cell got = cell_at(path, 2, "B2");
    EXPECT_EQ(got.type, c.type) << c.value;
    // Numbers are compared from v, and text from the inline t.
    EXPECT_EQ(got.type.empty() ? got.value : got.text, c.stored) << c.value;
  }
}

// A1 keeps style 1 and its formula is replaced by text. B5's value has line breaks, so its bold
// style 1 gains a wrapping twin appended as format 2, and CRLF is stored as LF.
TEST_F(SheetWorkbook, KeepsStylesReplacesFormulasAndWrapsLists) {
  auto wb = open_or_die(path);
  wb.set_name("Title", "plain");
  wb.set_name("Attachments", "a.pdf - Plan\r\nb.pdf - Elevation\r\n");
  ASSERT_TRUE(wb.save(path).ok());

  Cell title = cell_at(path, 1, "A1");
  EXPECT_EQ(title.style, "1");
  EXPECT_FALSE(title.formula);
  EXPECT_EQ(title.text, "plain");

  Cell list = cell_at(path, 1, "B5");
  EXPECT_EQ(list.text, "a.pdf - Plan\nb.pdf - Elevation\n");
  EXPECT_EQ(list.style, "2");  // a wrapping twin of the bold format 1
  pugi::xml_document styles;
  styles.load_string(part_of(path, "xl/styles.xml").c_str());
  pugi::xml_node xfs = styles.child("styleSheet").child("cellXfs");
  EXPECT_STREQ(xfs.attribute("count").value(), "3");
  // Finds the first xf using fontId 1, the bold format, and checks that the next xf is a twin with
  // the same font and wrapText set.
  pugi::xml_node twin = xfs.find_child_by_attribute("xf", "fontId", "1").next_sibling("xf");
  EXPECT_STREQ(twin.attribute("fontId").value(), "1");
  EXPECT_STREQ(twin.child("alignment").attribute("wrapText").value(), "1");
}

// A save sets fullCalcOnLoad and removes the calc chain part together with its relationship and
// content-type entries. A stale chain could otherwise disagree with the changed cells.
TEST_F(SheetWorkbook, AsksForFullRecalculationAndDropsTheStaleChain) {
  auto wb = open_or_die(path);
  wb.set_name("Title", "t");
  ASSERT_TRUE(wb.save(path).ok());
  pugi::xml_document book;
  book.load_string(part_of(path, "xl/workbook.xml").c_str());
  EXPECT_STREQ(book.child("workbook").child("calcPr").attribute("fullCalcOnLoad").value(), "1");
  EXPECT_STREQ(book.child("workbook").child("calcPr").attribute("calcId").value(), "191029");
  // part_of yields "" when the part is absent from the package.
  EXPECT_EQ(part_of(path, "xl/calcChain.xml"), "");
  EXPECT_EQ(part_of(path, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
  EXPECT_EQ(part_of(path, "[Content_Types].xml").find("calcChain"), std::string::npos);
  // The save replaced the file in one step: nothing else is left in the folder.
  std::vector<fs::path> files;
  // Only the saved file may be in the folder, so no temporary file is left behind.
  for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename());
  EXPECT_EQ(files, (std::vector<fs::path>{"SUB42_01_01.XLS"}));
  // The saved file opens again.
  EXPECT_TRUE(Workbook::open(path).ok());
}

TEST_F(SheetWorkbook, SaveIntoMissingFolderIsAnIoError) {
  auto wb = open_or_die(path);
  // Saving into a folder that does not exist is an io error, not a parse error.
  Status st = wb.save(dir / "no-such-folder" / "out.xlsx");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::io);
}

// Each bad input must fail with a specific code and a message naming the file or describing the
// problem.
TEST(SheetWorkbookInput, RefusesHostileFilesClearly) {
  TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  fs::path good = dir / "good.xlsx";
  ASSERT_TRUE(write_xlsx(good, two_sheets()).ok());
  std::string whole = vexra::testing::read_file(good);

  // A zip of parts without a workbook.
  fs::path no_book = dir / "nobook.xlsx";
  {
    auto pkg = Package::open(good);
    ASSERT_TRUE(pkg.ok());
    // Removing the part and saving produces a valid zip that has no workbook part.
    pkg->remove("xl/workbook.xml");
    ASSERT_TRUE(pkg->save(no_book).ok());
  }
  fs::path bad_xml = dir / "badxml.xlsx";
  {
    auto pkg = Package::open(good);
    ASSERT_TRUE(pkg.ok());
    // Unterminated XML, so the workbook part is not well-formed.
    pkg->replace("xl/workbook.xml", "<workbook><sheets>");
    ASSERT_TRUE(pkg->save(bad_xml).ok());
  }
  struct Case { fs::path path; Errc code; const char* says; };
  // Junk that starts like a zip and a file cut at half its length are parse errors naming the
  // file. Plain text is reported as not a spreadsheet.
  const Case cases[] = {
      {dir / "absent.xlsx", Errc::not_found, "absent.xlsx"},
      {write("junk.xlsx", "PK\x03\x04 this is no zip at all"), Errc::parse, "junk.xlsx"},
      {write("cut.xlsx", whole.substr(0, whole.size() / 2)), Errc::parse, "cut.xlsx"},
      {write("text.xlsx", "hello"), Errc::parse, "not a spreadsheet"},
      {no_book, Errc::parse, "no workbook part"},
      {bad_xml, Errc::parse, "not well-formed"},
  };
  for (const auto& c : cases) {
    auto wb = Workbook::open(c.path);
    ASSERT_FALSE(wb.ok()) << c.path;
    EXPECT_EQ(wb.error().code, c.code) << c.path << ": " << wb.error().message;
    EXPECT_NE(wb.error().message.find(c.says), std::string::npos) << wb.error().message;
  }
}

}  // namespace
}  // namespace vexra::platform::sheet
