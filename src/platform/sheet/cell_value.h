// How a value given as text goes into a cell: as a number when it plainly is one, else as
// text made safe for the sheet's XML.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexra::platform::sheet {

// The longest text a cell holds; longer values are cut there.
inline constexpr std::size_t kMaxCellText = 32767;

struct CellValue {
  enum class Kind { empty, number, text } kind = Kind::empty;
  std::string text;        // the number as written, or the cleaned text
  bool multiline = false;  // text holds line breaks: the cell must wrap to show them
  bool truncated = false;  // text was longer than a cell holds
};

// A plain decimal ("42", "-3.5", "0.25") that a spreadsheet keeps exactly. Leading zeros
// ("007"), signs other than '-', exponents, blanks, thousands separators and more than
// 15 significant digits stay text, so that reference numbers are not altered.
bool looks_like_number(std::string_view value);

// Text as a cell stores it: invalid UTF-8 and characters XML cannot carry are dropped,
// CR LF and lone CR become LF, and literal "_xHHHH_" sequences are escaped so readers do
// not decode them.
std::string clean_cell_text(std::string_view value, bool* truncated = nullptr);

CellValue make_cell_value(std::string_view value);

}  // namespace vexra::platform::sheet
