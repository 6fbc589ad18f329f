/*
 * Reads one result's rows: each Row shares its ColumnSet, whose upper-cased name map turns a name
 * into a position, so lookups ignore ASCII case; the typed getters go through find and fall back
 * to empty or zero values when the column is absent.
 */
#include "platform/db/row.h"

#include <fmt/format.h>

#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_upper;

ColumnSet::ColumnSet(std::vector<std::string> names) : names_(std::move(names)) {
  by_upper_.reserve(names_.size());
  // emplace keeps the first entry for a key, so of "id" and "ID" the first column's position wins.
  for (size_t i = 0; i < names_.size(); ++i) by_upper_.emplace(ascii_upper(names_[i]), i);
}

std::optional<size_t> ColumnSet::index_of(std::string_view name) const {
  auto it = by_upper_.find(ascii_upper(name));
  if (it == by_upper_.end()) return std::nullopt;
  return it->second;
}

Row::Row(std::shared_ptr<const ColumnSet> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const Value* Row::find(std::string_view name) const {
  auto i = columns_->index_of(name);
  return i ? &values_[*i] : nullptr;
}

Result<Value> Row::get(std::string_view name) const {
  if (const Value* v = find(name)) return *v;
  return Error(Errc::missing_column, fmt::format("missing column '{}': not in this row", name));
}

std::string Row::text(std::string_view name) const {
  const Value* v = find(name);
  return v ? v->as_text() : std::string();
}

std::int64_t Row::integer(std::string_view name) const {
  const Value* v = find(name);
  return v ? v->as_int() : 0;
}

double Row::number(std::string_view name) const {
  const Value* v = find(name);
  return v ? v->as_double() : 0.0;
}

bool Row::flag(std::string_view name) const {
  const Value* v = find(name);
  return v && v->as_flag();
}

std::optional<DateTime> Row::datetime(std::string_view name) const {
  const Value* v = find(name);
  return v ? v->as_datetime() : std::nullopt;
}

// Absent and null both count as null here, so is_null cannot tell a missing column from a null
// field; has tells them apart.
bool Row::is_null(std::string_view name) const {
  const Value* v = find(name);
  return !v || v->is_null();
}

}  // namespace vexra::platform::db
