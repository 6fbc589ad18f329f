/*
 * Keeps process-wide totals of statements and round trips in relaxed atomics, summed over every
 * connection, and one replaceable observer that engines call for each statement before running it.
 * An empty observer makes note_statement do nothing.
 */
#include "platform/db/statement_count.h"

#include <atomic>

namespace vexra::platform::db {

namespace {
std::atomic<std::uint64_t> statements{0};
std::atomic<std::uint64_t> round_trips{0};
StatementObserver& observer() {
  static StatementObserver o;
  return o;
}
}  // namespace

StatementCount statement_count() { return {statements.load(), round_trips.load()}; }

void count_statements(std::uint64_t n, std::uint64_t trips) {
  statements.fetch_add(n, std::memory_order_relaxed);
  round_trips.fetch_add(trips, std::memory_order_relaxed);
}

void observe_statements(StatementObserver o) { observer() = std::move(o); }

void note_statement(Connection& conn, std::string_view sql, const std::vector<Value>& params) {
  if (observer()) observer()(conn, sql, params);
}

}  // namespace vexra::platform::db
