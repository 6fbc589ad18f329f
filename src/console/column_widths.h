// Whether the texts of a console edit fit their columns, asked before anything is written or
// taken into memory. SQLite does not hold a text column to its defined size, so the size is
// read from the catalog on both engines; an edit that does not fit is refused with a sentence
// that names the field as the view shows it.
#pragma once

#include <string>
#include <vector>

#include "core/table_access.h"
#include "platform/result.h"

namespace vexra::console {

struct FieldText {
  std::string label;   // as the view names the field: "Prompt Hour"
  std::string column;  // of the table
  std::string value;
};

// Errc::value_too_long for the first field longer (in characters) than its column's defined
// size: "Prompt Hour takes at most 50 characters; the value given has 60. Nothing was stored."
// Columns without a defined size, or that the table lacks, take any length here.
Status check_widths(core::TableAccess& table, const std::vector<FieldText>& fields);

}  // namespace vexra::console
