// A1-style cell references and the reference text of defined names
// ("'My Sheet'!$A$1:$B$2,Sheet2!C3").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::sheet {

inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxCol = 16384;

struct CellRef {
  std::uint32_t row = 1;  // 1-based
  std::uint32_t col = 1;  // 1-based (A = 1)
  bool operator==(const CellRef&) const = default;
};

// One rectangle of cells on one sheet. An empty sheet means "the name's own sheet".
struct Area {
  std::string sheet;
  CellRef first;
  CellRef last;
  std::uint64_t cell_count() const {
    return std::uint64_t{last.row - first.row + 1} * (last.col - first.col + 1);
  }
};

// "B12", "$B$12", "b12" -> {12, 2}; nullopt when not a cell inside the sheet's bounds.
std::optional<CellRef> parse_cell(std::string_view text);
std::string column_name(std::uint32_t col);
std::string cell_name(CellRef ref);

// The areas a defined name refers to. Errc::invalid_argument, saying why, for what is not
// a plain cell reference: #REF!, constants, formulas, other workbooks, 3-D references and
// whole rows or columns.
Result<std::vector<Area>> parse_areas(std::string_view text);

}  // namespace vexra::platform::sheet
