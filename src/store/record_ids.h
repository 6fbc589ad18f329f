// Record numbering: references such as SUB42 from the one COUNTERS row (per kind the last
// number drawn and a prefix).
#pragma once

#include <cstdint>
#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::store {

// Kinds: SUB TRACK ATTACH RECEIPT TRACKOUT ERROR TASK CHASE WEBREC RESULT (any case).
//
// Draws the next reference of a kind: the trimmed prefix followed by the counter plus one
// (TASK: the bare number). The read and the write-back are one transaction that excludes
// every other draw, also from other processes, so no reference is handed out twice. A draw
// that cannot be made (no row, unknown kind, a counter that is missing, null, not a number or
// at its limit, a failed write) is logged ("GetRecID:") and returned as an error: callers
// must not write a row without an ID.
Result<std::string> GetRecID(const core::DbContext& dbs, const std::string& kind);

struct PrefixAndCounter {
  std::string prefix;         // trimmed
  std::int32_t counter = 0;   // the last number drawn
};
// Logged ("GetVexraPrefix:") and returned as an error when the row or kind is missing.
Result<PrefixAndCounter> GetVexraPrefix(const core::DbContext& dbs, const std::string& kind);

// Stores a kind's prefix exactly as given; an empty prefix changes nothing. TASK has none.
Status SetVexraPrefix(const core::DbContext& dbs, const std::string& kind, const std::string& prefix);

}  // namespace vexra::store
