/*
 * Turns A1-style text into row and column numbers and back, and breaks a defined name's reference
 * text into rectangles. parse_areas trims the text and drops one leading '=', split_union cuts it
 * at commas outside quoted sheet names, and parse_one reads each piece as an optional sheet name
 * followed by one cell or a cell:cell range, with parse_cell reading each end. The first piece
 * that fails ends the whole parse with its Errc::invalid_argument message, which quotes that
 * piece.
 */
#include "platform/sheet/cellref.h"

#include <cctype>

namespace vexra::platform::sheet {

namespace {

Error bad(std::string_view text, const std::string& why) {
  return Error(Errc::invalid_argument, "reference \"" + std::string(text) + "\" " + why);
}

// Splits at commas that are not inside a quoted sheet name.
std::vector<std::string_view> split_union(std::string_view text) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: in "'It''s, here'!C3,B2" the doubled quote leaves the state quoted, so only the
    // comma before B2 splits. A trailing comma yields an empty last part, which parse_one refuses.
    if (text[i] == '\'') quoted = !quoted;  // '' inside quotes toggles twice
    else if (text[i] == ',' && !quoted) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Result<Area> parse_one(std::string_view part) {
  std::string_view s = trim(part);
  Area area;
  // Inside a quoted name a doubled quote stands for one quote, and the closing quote must be
  // followed directly by '!'. Unquoted text takes everything before its last '!' as the sheet
  // name.
  if (!s.empty() && s.front() == '\'') {
    size_t i = 1;
    for (;; ++i) {
      if (i >= s.size()) return bad(part, "has an unterminated sheet name");
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          area.sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      area.sheet += s[i];
    }
    if (i + 1 >= s.size() || s[i + 1] != '!') return bad(part, "has no '!' after the sheet name");
    s.remove_prefix(i + 2);
  } else if (size_t bang = s.rfind('!'); bang != std::string_view::npos) {
    area.sheet = std::string(s.substr(0, bang));
    s.remove_prefix(bang + 1);
  }
  // These checks run after the sheet name has been split off, so a quoted name such as
  // 'Sheet1:Sheet3' is refused as spanning several sheets.
  if (area.sheet.find('[') != std::string::npos) return bad(part, "points into another workbook");
  if (area.sheet.find(':') != std::string::npos) return bad(part, "spans several sheets");
  if (s.find("#REF!") != std::string_view::npos || area.sheet.find("#REF!") != std::string::npos)
    return bad(part, "is broken (#REF!)");
  std::string_view a = s, b = s;
  if (size_t colon = s.find(':'); colon != std::string_view::npos) {
    a = s.substr(0, colon);
    b = s.substr(colon + 1);
  }
  auto first = parse_cell(a);
  auto last = parse_cell(b);
  if (!first || !last) {
    // Only the first end is examined. A range whose first end is all letters or all digits apart
    // from '$' (as in $A:$D or $1:$3) gets the whole-rows-or-columns message. A lone "A" has a ==
    // s, so it gets the generic message.
    bool letters_only = !a.empty(), digits_only = !a.empty();
    for (char c : a) {
      if (c == '$') continue;
      if (!std::isalpha(static_cast<unsigned char>(c))) letters_only = false;
      if (!std::isdigit(static_cast<unsigned char>(c))) digits_only = false;
    }
    if (a != s && (letters_only || digits_only)) return bad(part, "covers whole rows or columns");
    return bad(part, "is not a cell reference");
  }
  // The ends are normalised so that first is the top-left corner. For example, "$C$5:$A$1" gives
  // first {1,1} and last {5,3}, which keeps the spans in cell_count non-negative.
  area.first = {std::min(first->row, last->row), std::min(first->col, last->col)};
  area.last = {std::max(first->row, last->row), std::max(first->col, last->col)};
  return area;
}

}  // namespace

// A '$' may stand before the letters and before the digits. At most three letters and seven digits
// are read, so the numbers cannot overflow before the bound checks. "ZZZ" still reaches 18278 and
// is refused against kMaxCol, while "XFD" gives (24*26+6)*26+4 = 16384. Any trailing text, even a
// space, is refused.
std::optional<CellRef> parse_cell(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t col = 0;
  size_t letters = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    if (++letters > 3) return std::nullopt;
    col = col * 26 + static_cast<std::uint64_t>(std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    ++i;
  }
  if (letters == 0) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t row = 0;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (++digits > 7) return std::nullopt;
    row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++i;
  }
  if (digits == 0 || i != text.size()) return std::nullopt;
  if (row < 1 || row > kMaxRow || col > kMaxCol) return std::nullopt;
  return CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
}

// Uses bijective base 26, which has no zero digit, hence the col - 1 steps. For 28, rem is 1 ('B')
// and col becomes 1; then rem is 0 ('A'), giving "AB". Column 0 gives an empty string.
std::string column_name(std::uint32_t col) {
  std::string out;
  while (col > 0) {
    std::uint32_t rem = (col - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    col = (col - 1) / 26;
  }
  return out;
}

std::string cell_name(CellRef ref) { return column_name(ref.col) + std::to_string(ref.row); }

Result<std::vector<Area>> parse_areas(std::string_view text) {
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '=') t.remove_prefix(1);
  if (t.empty()) return bad(text, "is empty");
  std::vector<Area> areas;
  for (std::string_view part : split_union(t)) {
    auto a = parse_one(part);
    if (!a) return a.error();
    areas.push_back(std::move(*a));
  }
  return areas;
}

}  // namespace vexra::platform::sheet
