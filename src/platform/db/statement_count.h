// How many statements this process sent to its databases, and in how many round trips to a
// server (an embedded database has none): what a run's cost is read from.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace vexra::platform::db {

class Connection;

struct StatementCount {
  std::uint64_t statements = 0;
  std::uint64_t round_trips = 0;
};

// The totals since the process started, over every connection.
StatementCount statement_count();

// Engines add what they send.
void count_statements(std::uint64_t statements, std::uint64_t round_trips);

// Tests read what a run asks of its databases (each statement's plan, say): the observer sees
// every statement a connection is given, with its values, before it runs. Empty: none.
using StatementObserver = std::function<void(Connection&, std::string_view sql, const std::vector<Value>& params)>;
void observe_statements(StatementObserver observer);

// Engines call this for each statement they are given.
void note_statement(Connection& conn, std::string_view sql, const std::vector<Value>& params);

}  // namespace vexra::platform::db
