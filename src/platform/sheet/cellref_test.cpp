/*
 * Checks parse_cell against valid and out-of-bounds text and round-trips column numbers through
 * column_name. It also checks that defined-name references parse into the expected areas, or are
 * refused with Errc::invalid_argument and a message containing a given phrase.
 */
#include "platform/sheet/cellref.h"

#include <gtest/gtest.h>

namespace vexra::platform::sheet {
namespace {

TEST(SheetCellRef, ParsesCellsWithinBounds) {
  // Rows whose ok is false carry zero for row and column; those values are never compared.
  struct Case { const char* text; bool ok; std::uint32_t row, col; };
  const Case cases[] = {
      {"A1", true, 1, 1},          {"$B$12", true, 12, 2},     {"b12", true, 12, 2},
      {"XFD1048576", true, 1048576, 16384},                    {"XFE1", false, 0, 0},
      {"A1048577", false, 0, 0},   {"A0", false, 0, 0},        {"1A", false, 0, 0},
      {"A", false, 0, 0},          {"A1 ", false, 0, 0},       {"", false, 0, 0},
      {"AAAA1", false, 0, 0},      {"A99999999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_cell(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r && c.ok) { EXPECT_EQ(*r, (CellRef{c.row, c.col})) << c.text; }
  }
  // Columns 26/27, 52 and 702/703 sit where the name wraps or gains a letter (Z/AA, AZ, ZZ/AAA),
  // and each must parse back to the same number.
  for (std::uint32_t col : {1u, 26u, 27u, 52u, 702u, 703u, 16384u})
    EXPECT_EQ(parse_cell(column_name(col) + "7")->col, col);
  EXPECT_EQ(column_name(28), "AB");
  EXPECT_EQ(cell_name({3, 16384}), "XFD3");
}

TEST(SheetCellRef, ParsesDefinedNameReferences) {
  auto a = parse_areas("'My Sheet'!$A$1:$B$2");
  ASSERT_TRUE(a.ok());
  ASSERT_EQ(a->size(), 1u);
  EXPECT_EQ((*a)[0].sheet, "My Sheet");
  EXPECT_EQ((*a)[0].cell_count(), 4u);

  // The quoted first name holds both a doubled quote and a comma. It tests that split_union does
  // not cut inside quotes and that the quote is unescaped. The last part has no sheet, so its
  // sheet stays empty.
  auto quoted = parse_areas("'It''s, here'!C3,Data!$D$1:$E$2,B2");
  ASSERT_TRUE(quoted.ok());
  ASSERT_EQ(quoted->size(), 3u);
  EXPECT_EQ((*quoted)[0].sheet, "It's, here");
  EXPECT_EQ((*quoted)[1].sheet, "Data");
  EXPECT_EQ((*quoted)[2].sheet, "");
  EXPECT_EQ((*quoted)[2].first, (CellRef{2, 2}));

  auto reversed = parse_areas("S!$C$5:$A$1");
  ASSERT_TRUE(reversed.ok());
  EXPECT_EQ((*reversed)[0].first, (CellRef{1, 1}));
  EXPECT_EQ((*reversed)[0].last, (CellRef{5, 3}));
}

TEST(SheetCellRef, RefusesWhatIsNoCellReference) {
  // The array constant is cut at its commas, so "{1" is the piece that fails as not a cell.
  const std::pair<const char*, const char*> cases[] = {
      {"#REF!", "#REF!"},
      {"Sheet1!#REF!", "#REF!"},
      {"9.99", "not a cell"},
      {"{1,2,3;4,5,6}", "not a cell"},
      {"OFFSET(Sheet1!$A$1,0,0)", "not a cell"},
      {"[1]Sheet1!$A$1", "another workbook"},
      {"'Sheet1:Sheet3'!$A$1", "several sheets"},
      {"Sheet1!$A:$D", "whole rows or columns"},
      {"Sheet1!$1:$3", "whole rows or columns"},
      {"'Open!A1", "unterminated"},
      {"", "empty"},
  };
  for (const auto& [text, why] : cases) {
    auto r = parse_areas(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().code, Errc::invalid_argument);
    EXPECT_NE(r.error().message.find(why), std::string::npos) << text << ": " << r.error().message;
  }
}

}  // namespace
}  // namespace vexra::platform::sheet
