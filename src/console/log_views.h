// The console's read-only views of the nine activity logs of the server database, latest
// row first, one page at a time: from the tree with every row, and from the submission
// report with the rows of one Sub ID.
//
// Call "logs.list": {"log": table name, "subId": "" for every row, "offset", "limit"} answers
// the page (grid_json) and "wide": the column holding long texts, or null.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/api.h"
#include "console/grid_page.h"
#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::console {

struct LogViewDef {
  const char* table;
  const char* procedure;      // names the view in log lines
  const char* filter_column;  // the Sub ID column; nullptr: the view always lists every row
  const char* sort_column;    // the date the rows are listed by; nullptr: by key alone
  const char* key_column;
  const char* header;
  std::vector<CellDef> cells;
  int wide_column;  // -1: none
};

// The views by table name (any case); nullptr for a table that has none.
const LogViewDef* find_log_view(std::string_view table);

// One page of the view; sub_id "" lists every row. Failures are returned, not logged.
Result<GridPage> read_log_view(const core::DbContext& dbs, const LogViewDef& view, const std::string& sub_id,
                               const PageRange& range);

void register_logs_calls(ApiTable& table);

}  // namespace vexra::console
