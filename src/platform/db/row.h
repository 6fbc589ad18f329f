// Rows read from a database: fields by name (without regard to ASCII case, as the original
// engine matched them) or by position, with lenient typed getters.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::platform::db {

// The column names of one result, shared by all its rows.
class ColumnSet {
 public:
  explicit ColumnSet(std::vector<std::string> names);
  const std::vector<std::string>& names() const { return names_; }
  size_t size() const { return names_.size(); }
  // Position of a column (the first, when two share a name), or nullopt.
  std::optional<size_t> index_of(std::string_view name) const;

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> by_upper_;
};

class Row {
 public:
  Row(std::shared_ptr<const ColumnSet> columns, std::vector<Value> values);

  size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const { return columns_->names(); }
  const Value& at(size_t i) const { return values_.at(i); }
  bool has(std::string_view name) const { return columns_->index_of(name).has_value(); }

  // The field, or nullptr when the row has no such column.
  const Value* find(std::string_view name) const;
  // The field, or Errc::missing_column naming it.
  Result<Value> get(std::string_view name) const;

  // Typed getters: a null or absent field gives "", 0, false, nullopt.
  std::string text(std::string_view name) const;
  std::int64_t integer(std::string_view name) const;
  double number(std::string_view name) const;
  bool flag(std::string_view name) const;
  std::optional<DateTime> datetime(std::string_view name) const;
  bool is_null(std::string_view name) const;  // true also when absent

 private:
  std::shared_ptr<const ColumnSet> columns_;
  std::vector<Value> values_;
};

// The whole result of a query, read at once.
struct Rows {
  std::shared_ptr<const ColumnSet> columns;
  std::vector<Row> rows;

  bool empty() const { return rows.empty(); }
  size_t size() const { return rows.size(); }
  const Row& operator[](size_t i) const { return rows[i]; }
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
};

}  // namespace vexra::platform::db
