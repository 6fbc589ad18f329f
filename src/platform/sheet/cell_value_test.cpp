/*
 * Checks the number test's boundaries, the XML cleaning and truncation, and how make_cell_value
 * classifies values.
 */
#include "platform/sheet/cell_value.h"

#include <gtest/gtest.h>

namespace vexra::platform::sheet {
namespace {

TEST(SheetCellValue, OnlyPlainDecimalsAreNumbers) {
  // 15 digits are a number and 16 are not. A leading zero, a '+' sign, an exponent, blanks, a
  // separator or a bare dot on either side keeps a value as text.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},        {"42", true},          {"-3.5", true},          {"0.25", true},
      {"123456789012345", true},                 {"1234567890123456", false},
      {"007", false},     {"00", false},         {"+5", false},           {"1E5", false},
      {" 12", false},     {"12 ", false},        {"1,000", false},        {"1.", false},
      {".5", false},      {"-", false},          {"", false},             {"12/03/2024", false},
      {"0.000000000000001", true},               {"SUB42", false},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(looks_like_number(text), number) << text;
}

TEST(SheetCellValue, CleansTextForXml) {
  EXPECT_EQ(clean_cell_text("a\r\nb\rc\nd"), "a\nb\nc\nd");
  // The explicit length 9 keeps the embedded NUL; the NUL, \x01 and \x0B are dropped, while the
  // tab is kept.
  EXPECT_EQ(clean_cell_text(std::string("x\x01y\x0B\tz\0w", 9)), "xy\tzw");
  // \xFF cannot start a sequence, and \xC3 followed by a blank is incomplete; each is dropped, and
  // the blank survives.
  EXPECT_EQ(clean_cell_text("caf\xC3\xA9 \xFF\xC3 ok"), "caf\xC3\xA9  ok");       // broken UTF-8 dropped
  EXPECT_EQ(clean_cell_text("\xED\xA0\x80 \xEF\xBF\xBF!"), " !");                // surrogate, U+FFFF
  // Only a complete "_x" followed by four hex digits and "_" is escaped; "_x12_" and "_xZZZZ_"
  // pass through unchanged.
  EXPECT_EQ(clean_cell_text("a_x0041_b _x12_ _xZZZZ_"), "a_x005F_x0041_b _x12_ _xZZZZ_");
  bool cut = false;
  // The input is ASCII, so the number of characters kept equals the byte size at the cap.
  std::string huge(kMaxCellText + 10, 'q');
  EXPECT_EQ(clean_cell_text(huge, &cut).size(), kMaxCellText);
  EXPECT_TRUE(cut);
}

TEST(SheetCellValue, ClassifiesValues) {
  EXPECT_EQ(make_cell_value("").kind, CellValue::Kind::empty);
  EXPECT_EQ(make_cell_value("\x01").kind, CellValue::Kind::empty);
  EXPECT_EQ(make_cell_value("-0").text, "0");
  // The '-' does not make this a number; both CR LF pairs become LF, which sets multiline.
  CellValue list = make_cell_value("a - b\r\nc - d\r\n");
  EXPECT_EQ(list.kind, CellValue::Kind::text);
  EXPECT_TRUE(list.multiline);
  EXPECT_EQ(list.text, "a - b\nc - d\n");
}

}  // namespace
}  // namespace vexra::platform::sheet
