// A page of rows for the console's read-only grids (log views, the submission report, the
// task list): the header in the grid's format-string form ("<Caption|..." where "<" aligns a
// column left), the rows as cell texts, and where the page sits among all matching rows.
// Tables grow without end, so a view asks for one page at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/api.h"
#include "core/table_access.h"
#include "platform/db/row.h"
#include "platform/result.h"

namespace vexra::console {

struct PageRange {
  static constexpr std::int64_t kDefaultLimit = 100;
  static constexpr std::int64_t kMaxLimit = 1000;
  std::int64_t offset = 0;
  std::int64_t limit = kDefaultLimit;
};

struct GridPage {
  std::string header;
  std::vector<std::vector<std::string>> rows;
  std::int64_t total = 0;  // rows matching, over all pages
  PageRange range;
};

// "offset" (0 or more) and "limit" (1 to kMaxLimit) from a call's args, each optional.
Result<PageRange> page_range_arg(const Json& args);

// A string field of a call's args; absent gives `fallback`, another type is refused.
Result<std::string> string_arg(const Json& args, const char* name, const std::string& fallback = "");
// A whole-number field of a call's args; absent gives `fallback`, another type is refused.
Result<std::int64_t> whole_arg(const Json& args, const char* name, std::int64_t fallback = 0);

// {"header", "columns": [{"caption", "left"}], "rows", "total", "offset", "limit"}.
Json grid_json(const GridPage& page);

// How one grid cell shows its database value. Null shows as an empty cell in every form.
enum class CellForm {
  text,
  clean,     // text through CleanStr
  date,      // general date: the date alone at midnight
  stamp,     // "dd/mm/yyyy hh:nn:ss"
  whole,     // whole number
  yes_no,    // a flag as "Yes" / "No"
};

struct CellDef {
  const char* column;
  CellForm form = CellForm::text;
};

std::string cell_text(const platform::db::Row& row, const CellDef& cell);
std::vector<std::string> row_cells(const platform::db::Row& row, const std::vector<CellDef>& cells);

// One page of a table's rows, latest first.
struct PagedQuery {
  std::string header;
  std::vector<CellDef> cells;
  std::string where;  // "" or a condition with `?` markers
  platform::db::Params params;
  std::string order_by;
  PageRange range;
};

// The ORDER BY of latest first: by `date_column` descending with empty dates last (skipped
// when empty), then by `key_column` descending, shorter keys after longer ones so that
// numbered keys ("SUB9", "SUB10") keep their order.
std::string latest_first(const std::string& date_column, const std::string& key_column);

// Counts the matching rows and reads the page.
Result<GridPage> read_page(core::TableAccess& table, const PagedQuery& query);

}  // namespace vexra::console
