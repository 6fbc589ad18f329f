// Reading back what a saved workbook holds.
#pragma once

#include <filesystem>
#include <string>

namespace vexra::testing {

// The text or number a cell of a saved .xlsx holds ("" when the cell is absent or the
// workbook cannot be read). Sheets are numbered from 1.
std::string saved_cell(const std::filesystem::path& xlsx, int sheet_no, const std::string& ref);

}  // namespace vexra::testing
