#include "store/installation_key.h"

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

// The key the row holds, "" when it holds none yet.
Result<std::string> stored_key(core::TableAccess& t) {
  auto row = t.conn().query_one("SELECT " + db::quote_ident(kColumn) + " AS k FROM " + t.quoted());
  if (!row) return row.error();
  if (!*row) return Error(Errc::not_found, "'COUNTERS' has no row");
  return std::string(platform::text::trim_blanks((*row)->text("k")));
}

}  // namespace

Result<std::string> installation_key(const core::DbContext& dbs) {
  auto there = core::ensure_field(dbs, kVexraKey, "COUNTERS", kColumn, "STRING", 50, true);
  if (!there) return there.error();
  if (!*there) return Error(Errc::database, "COUNTERS has no column " + std::string(kColumn) + " and none could be added");
  auto t = open_vexra_table(dbs, "COUNTERS");
  if (!t) return t.error();
  auto key = stored_key(*t);
  if (!key || !key->empty()) return key;
  auto made = core::random_hex(kKeyBytes);
  if (!made) return made.error();
  // Written only where none is: of two processes making it, the second keeps the first's.
  const std::string col = db::quote_ident(kColumn);
  auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + col + " = ? WHERE " + col + " IS NULL OR TRIM(" + col + ") = ''",
                             {*made});
  if (!n) return n.error();
  return stored_key(*t);
}

}  // namespace vexra::store
