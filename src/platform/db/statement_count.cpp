#include "platform/db/statement_count.h"

#include <atomic>

namespace vexra::platform::db {

namespace {
std::atomic<std::uint64_t> statements{0};
std::atomic<std::uint64_t> round_trips{0};
}  // namespace

StatementCount statement_count() { return {statements.load(), round_trips.load()}; }

void count_statements(std::uint64_t n, std::uint64_t trips) {
  statements.fetch_add(n, std::memory_order_relaxed);
  round_trips.fetch_add(trips, std::memory_order_relaxed);
}

}  // namespace vexra::platform::db
