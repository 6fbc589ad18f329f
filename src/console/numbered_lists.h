// The three numbered lists the console edits row by row: the submission field map (SUBMAP),
// the attachment field map (ATTACHMAP) and the workflow rules (WORKFLOWRULES). An entry is
// saved under the number it is stored with, so gaps in the stored numbers never make one row
// overwrite another; a new entry takes the number after the highest. A removal closes the gap:
// the remaining entries are numbered from 0 again in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::console {

struct NumberedList {
  const char* table;
  const char* number_column;
  std::vector<const char*> columns;  // the texts after the number, in grid order
  std::vector<const char*> titles;   // "No." then one per column
  // Per column: the values it may take (empty: any text). An empty cell is always allowed.
  std::vector<std::vector<const char*>> choices;
};

const NumberedList& submap_list();
const NumberedList& attachmap_list();
const NumberedList& rules_list();

struct ListEntry {
  std::int64_t number = 0;
  std::vector<std::string> cells;  // one per column; Null reads as ""
};

// Every entry in number order.
Result<std::vector<ListEntry>> read_list(const core::DbContext& dbs, const NumberedList& list);

// Stores one entry: updated under `number` when given and stored, added otherwise (under
// `number` when given, else after the highest). The cells are checked against the choices.
// Returns the number stored under.
Result<std::int64_t> save_entry(const core::DbContext& dbs, const NumberedList& list, std::optional<std::int64_t> number,
                                const std::vector<std::string>& cells);

// Deletes the entry of `number` and numbers the rest from 0 in their order, in one transaction.
// A number not stored: Errc::not_found and nothing changes.
Status remove_entry(const core::DbContext& dbs, const NumberedList& list, std::int64_t number);

}  // namespace vexra::console
