#include "store/installation_key.h"

#include <optional>

#include "core/random_text.h"
#include "core/schema_upkeep.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

constexpr const char* kColumn = "MAILIDKEY";
constexpr std::size_t kKeyBytes = 16;

// The key's column as the row holds it: none (NULL) or its text.
Result<std::optional<std::string>> stored_value(core::TableAccess& t) {
  auto row = t.conn().query_one("SELECT " + db::quote_ident(kColumn) + " AS k FROM " + t.quoted());
  if (!row) return row.error();
  if (!*row) return Error(Errc::not_found, "'COUNTERS' has no row");
  if ((*row)->is_null("k")) return std::optional<std::string>();
  return std::optional<std::string>((*row)->text("k"));
}

// The key a stored value gives: "" for none, or for white space only.
std::string key_of(const std::optional<std::string>& value) {
  return value ? std::string(platform::text::trim_white(*value)) : std::string();
}

}  // namespace

Result<std::string> installation_key(const core::DbContext& dbs) {
  auto there = core::ensure_field(dbs, kVexraKey, "COUNTERS", kColumn, "STRING", 50, true);
  if (!there) return there.error();
  if (!*there) return Error(Errc::database, "COUNTERS has no column " + std::string(kColumn) + " and none could be added");
  auto t = open_vexra_table(dbs, "COUNTERS");
  if (!t) return t.error();
  auto stored = stored_value(*t);
  if (!stored) return stored.error();
  if (std::string key = key_of(*stored); !key.empty()) return key;
  auto made = core::random_hex(kKeyBytes);
  if (!made) return made.error();
  // Written only over the value just read, so that of two processes making it the second
  // keeps the first's.
  const std::string col = db::quote_ident(kColumn);
  const std::string set = "UPDATE " + t->quoted() + " SET " + col + " = ? WHERE " + col;
  auto n = *stored ? t->conn().execute(set + " = ?", {*made, **stored}) : t->conn().execute(set + " IS NULL", {*made});
  if (!n) return n.error();
  auto again = stored_value(*t);
  if (!again) return again.error();
  std::string key = key_of(*again);
  if (key.empty()) return Error(Errc::database, "COUNTERS." + std::string(kColumn) + " holds no key and none could be written");
  return key;
}

}  // namespace vexra::store
