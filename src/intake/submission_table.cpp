/*
 * Stores a submission's field-map values in its row of the submission table and reads single
 * values back. SaveSubTable reads the table's columns from the catalog, turns each entry's text
 * into a value of its column's type through sub_table_value, merges entries that name one column,
 * and passes the list to write_sub_table_row, which updates the Sub ID's row or inserts one.
 * GetSubTableValue checks both names in the catalog before reading, and fill_site_address uses it
 * for the five site-address columns. Column names are matched without regard to case but always
 * written as the catalog stores them.
 */
#include "intake/submission_table.h"

#include <algorithm>
#include <map>
#include <optional>

#include "intake/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "docreg/register_write.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::intake {

using platform::text::trim_blanks;

namespace db = platform::db;
using platform::text::iequals;
using platform::text::to_upper;

namespace {

// Prefix of each status line and error row that SaveSubTable writes.
constexpr const char* kWhere = "SaveSubTable";

// Reads a yes/no text case-insensitively after trimming. "yes" gives true and "No" gives false.
// Through WholeNumber, "-1" or "5" give true and "0" gives false. Anything else, blank included,
// gives nullopt, so a blank flag is refused rather than stored as Null.
std::optional<bool> flag_of(const std::string& text) {
  const std::string t = to_upper(trim_blanks(text));
  if (t == "TRUE" || t == "YES") return true;
  if (t == "FALSE" || t == "NO") return false;
  if (auto n = docreg::WholeNumber(t)) return *n != 0;
  return std::nullopt;
}

}  // namespace

// GCC 12 reports a false "maybe uninitialized" inside std::variant when an optional<Value> is
// built from temporaries in several branches (sanitizer builds only).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<db::Value> sub_table_value(const db::ColumnInfo& col, const std::string& text, bool& cut) {
  // Reset first, so the caller's flag only reports this call.
  cut = false;
  switch (col.type) {
    case db::ColType::flag:
    case db::ColType::integer: {
      auto f = flag_of(text);
      if (!f) return std::nullopt;
      if (col.type == db::ColType::flag) return db::Value(*f);
      // An integer column gets the flag's -1/0 form, never the number itself: "Yes" and "7" both
      // store -1, and "No" stores 0.
      return db::Value(*f ? -1 : 0);
    }
    case db::ColType::byte:
    case db::ColType::long_int:
    case db::ColType::double_:
    case db::ColType::currency: {
      // Only a blank text becomes Null. A non-blank text that WholeNumber rejects makes the value
      // unusable.
      if (trim_blanks(text).empty()) return db::Value(nullptr);
      auto n = docreg::WholeNumber(text);
      if (!n) return std::nullopt;
      // Double and currency columns take WholeNumber's result as it is. Byte and long columns take
      // it as a 64-bit integer.
      if (col.type == db::ColType::double_ || col.type == db::ColType::currency) return db::Value(*n);
      return db::Value(static_cast<std::int64_t>(*n));
    }
    case db::ColType::datetime: {
      if (trim_blanks(text).empty()) return db::Value(nullptr);
      auto d = docreg::ParseDateText(text);
      if (!d) return std::nullopt;
      return db::Value(*d);
    }
    case db::ColType::text:
    case db::ColType::memo: {
      std::string v = core::CleanStr(text);
      // Only text columns pass their defined size; memo columns pass 0. cut compares lengths after
      // cleaning, so text shortened only by CleanStr does not count as cut.
      std::string clipped = docreg::fnClipToLength(v, col.type == db::ColType::text ? col.size : 0);
      cut = clipped.size() != v.size();
      return db::Value(std::move(clipped));
    }
    default:
      return std::nullopt;  // autonumber, binary: not ours to write
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Result<SubTableWrite> SaveSubTable(const core::DbContext& dbs, Services& services, const std::string& table,
                                   const std::string& sub_id, const std::vector<store::SubFieldRecord>& map) {
  // Every table-wide failure goes through here: a status line, one error row naming the table, and
  // the same error returned, so nothing is stored for the Sub ID.
  auto fail_table = [&](const Error& e) -> Error {
    services.status(std::string(kWhere) + " " + e.message);
    services.error_row(kWhere, "Error Updating Table" + table, sub_id, "Ignored - Table not updated");
    return e;
  };
  auto t = core::OpenDBTable(dbs, table, "VEXRA");
  if (!t) return fail_table(t.error());
  db::Catalog catalog(t->conn());
  auto cols = catalog.columns(t->table());
  if (!cols) return fail_table(cols.error());

  // Keyed by upper-cased name so an APPFIELD matches in any case. If two stored names differ only
  // in case, emplace keeps the first one the catalog listed.
  std::map<std::string, db::ColumnInfo> by_name;  // upper-cased name
  for (const auto& c : *cols) by_name.emplace(to_upper(c.name), c);
  // The key column is required, since without it no row could be found or made.
  auto key = by_name.find("SUBID");
  if (key == by_name.end()) {
    return fail_table(Error(Errc::missing_column, "'" + table + "' has no column SUBID"));
  }

  SubTableWrite out;
  // Column (as stored) -> value, in the order first met; a later entry replaces the value.
  std::vector<std::pair<std::string, db::Value>> values;
  for (const auto& entry : map) {
    const std::string field(trim_blanks(entry.AppField));
    if (field.empty()) continue;
    auto col = by_name.find(to_upper(field));
    // The SUBID column is treated like an unknown one, so a map entry can never overwrite the
    // row's key.
    if (col == by_name.end() || col == key) {
      out.skipped.push_back(field);
      services.error_line(std::string(kWhere) + ":'" + table + "' has no column " + field + "; not stored");
      services.error_row(kWhere, "Error Saving field " + field, sub_id, "Ignored - Info not saved");
      continue;
    }
    bool cut = false;
    auto value = sub_table_value(col->second, entry.Value, cut);
    if (!value) {
      out.skipped.push_back(field);
      services.error_line(std::string(kWhere) + ":the value of " + field + " does not fit its column; not stored");
      services.error_row(kWhere, "Error Saving field " + field, sub_id, "Ignored - Info not saved");
      continue;
    }
    if (cut) {
      // Recorded by stored name, so two cut entries for one column list it twice.
      out.truncated.push_back(col->second.name);
      services.status(std::string(kWhere) + " " + sub_id + ": the value of " + field + " was cut to " +
                      std::to_string(col->second.size) + " characters");
    }
    // A later entry for a column already collected replaces its value but keeps its first
    // position. For example, entries A=1, B=2, A=3 write A=3 and B=2, in that order.
    auto same = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == col->second.name; });
    if (same != values.end()) same->second = std::move(*value);
    else values.emplace_back(col->second.name, std::move(*value));
  }

  // The skipped and truncated lists are lost if this write fails, because only the error is
  // returned.
  auto written = write_sub_table_row(*t, key->second.name, sub_id, values);
  if (!written) return fail_table(written.error());
  out.added = *written;
  for (const auto& v : values) out.written.push_back(v.first);
  return out;
}

Result<bool> write_sub_table_row(const core::TableAccess& table, const std::string& subid_column,
                                 const std::string& sub_id,
                                 const std::vector<std::pair<std::string, platform::db::Value>>& values) {
  // The key is compared under the name given, so the catalog's stored spelling of SUBID must be
  // passed.
  const std::string subid_col = db::quote_ident(subid_column);
  auto existing = table.conn().query_one(
      "SELECT " + subid_col + " FROM " + table.quoted() + " WHERE " + subid_col + " = ?", {sub_id});
  if (!existing) return existing.error();
  db::Params params;
  std::string sql;
  if (*existing) {
    // An existing row with nothing to set needs no statement and reports that no row was added.
    if (values.empty()) return false;
    sql = "UPDATE " + table.quoted() + " SET ";
    // Placeholders and params are built in one order. Values (A,1),(B,2) give UPDATE t SET A = ?,
    // B = ? WHERE SUBID = ? with params 1, 2, sub_id.
    for (std::size_t i = 0; i < values.size(); ++i) {
      sql += (i ? ", " : "") + db::quote_ident(values[i].first) + " = ?";
      params.push_back(values[i].second);
    }
    sql += " WHERE " + subid_col + " = ?";
    params.push_back(sub_id);
  } else {
    // The key leads the insert. The same values give INSERT INTO t (SUBID, A, B) VALUES (?, ?, ?)
    // with params sub_id, 1, 2. With no values, a row holding only the Sub ID is still added.
    std::string names = subid_col, marks = "?";
    params.push_back(sub_id);
    for (const auto& [name, value] : values) {
      names += ", " + db::quote_ident(name);
      marks += ", ?";
      params.push_back(value);
    }
    sql = "INSERT INTO " + table.quoted() + " (" + names + ") VALUES (" + marks + ")";
  }
  auto done = table.conn().execute(sql, params);
  if (!done) return done.error();
  // True exactly when the INSERT branch ran.
  return !*existing;
}

std::string GetSubTableValue(const core::DbContext& dbs, const std::string& table, const std::string& sub_id,
                             const std::string& column) {
  auto t = core::OpenDBTable(dbs, table, "VEXRA");
  if (!t) return "";
  db::Catalog catalog(t->conn());
  // Both names are looked up in the catalog first, so only columns the table has reach the SQL,
  // quoted in their stored spelling.
  auto col = catalog.column(t->table(), column);
  auto key = catalog.column(t->table(), "SUBID");
  if (!col || !*col || !key || !*key) return "";
  // Aliased to v so the result is read under one name, whatever the column is called.
  auto row = t->conn().query_one("SELECT " + db::quote_ident((*col)->name) + " AS v FROM " + t->quoted() + " WHERE " +
                                     db::quote_ident((*key)->name) + " = ?",
                                 {sub_id});
  if (!row || !*row) return "";
  auto v = (*row)->get("v");
  return v ? v->as_text() : "";
}

// Each of the five reads opens the table and queries the catalog again. Every field is
// overwritten, and set to empty when VEXRASUBTABLE is blank, so values from an earlier fill never
// remain.
void fill_site_address(Server& server, store::SubmissionRecord& record) {
  const std::string& table = server.store.general.VEXRASUBTABLE;
  const auto value = [&](const char* column) {
    return table.empty() ? std::string() : GetSubTableValue(server, table, record.SubID, column);
  };
  record.LocAdd1 = value("LOC_ADD1");
  record.LocAdd2 = value("LOC_ADD2");
  record.LocAdd3 = value("LOC_ADD3");
  record.LocAdd4 = value("LOC_ADD4");
  record.LocPostcode = value("LOC_POSTCODE");
}

}  // namespace vexra::intake
