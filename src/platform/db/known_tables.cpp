/*
 * Remembers one connection's learnt stored table names and columns in two maps that forget empties
 * together, with a process-wide atomic stamp that each schema change moves on.
 */
#include "platform/db/known_tables.h"

#include <atomic>
#include <utility>

namespace vexra::platform::db {

namespace {
std::atomic<std::int64_t> schema_stamp{0};
}  // namespace

std::int64_t process_schema_stamp() { return schema_stamp.load(); }

// Forgets and moves the stamp now, then again at settle, which clears the pending flag so a second
// settle does nothing.
void KnownTables::note_schema_change() {
  forget();
  ++schema_stamp;
  change_pending_ = true;
}

void KnownTables::settle() {
  if (!change_pending_) return;
  change_pending_ = false;
  forget();
  ++schema_stamp;
}

std::optional<std::string> KnownTables::stored_name(std::string_view table) const {
  if (auto hit = tables_.find(table); hit != tables_.end()) return hit->second;
  return std::nullopt;
}

void KnownTables::learn_table(std::string_view table, std::string stored_name) {
  tables_.insert_or_assign(std::string(table), std::move(stored_name));
}

const std::vector<ColumnInfo>* KnownTables::columns(std::string_view table) const {
  if (auto hit = columns_.find(table); hit != columns_.end()) return &hit->second;
  return nullptr;
}

void KnownTables::learn_columns(std::string_view table, std::vector<ColumnInfo> columns) {
  columns_.insert_or_assign(std::string(table), std::move(columns));
}

void KnownTables::hold_at_version(std::int64_t version) {
  // After forget, version_ is -1, so holding any other version just records it.
  if (version_ == version) return;
  forget();
  version_ = version;
}

void KnownTables::forget() {
  version_ = -1;
  tables_.clear();
  columns_.clear();
}

}  // namespace vexra::platform::db
