// How many statements this process sent to its databases, and in how many round trips to a
// server (an embedded database has none): what a run's cost is read from.
#pragma once

#include <cstdint>

namespace vexra::platform::db {

struct StatementCount {
  std::uint64_t statements = 0;
  std::uint64_t round_trips = 0;
};

// The totals since the process started, over every connection.
StatementCount statement_count();

// Engines add what they send.
void count_statements(std::uint64_t statements, std::uint64_t round_trips);

}  // namespace vexra::platform::db
