/*
 * Creates single-column indexes on columns that the loaded general settings name. For each setting
 * pair, the table is opened and its column is looked up in the catalog to get the stored spelling.
 * Then a one-table schema holding one index goes to create_missing_indexes, whose name mapper
 * returns the stored table name. Blank settings, absent tables and absent columns are skipped
 * quietly.
 */
#include "store/setting_indexes.h"

#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/catalog.h"
#include "platform/db/ddl.h"
#include "platform/db/schema_build.h"
#include "platform/text/case.h"
#include "store/server.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

void index_column(const core::DbContext& dbs, const std::string& key, const std::string& table, const std::string& column) {
  if (table.empty() || column.empty()) return;
  auto t = core::OpenDBTable(dbs, table, key);
  if (!t) return;  // reported by OpenDBTable
  auto col = db::Catalog(t->conn()).column(t->table(), column);
  // An unreadable catalog and a missing column are handled alike: no index is made.
  if (!col || !*col) return;  // no such table or column: nothing to look up by
  db::TableDef def;
  def.name = table;
  def.indexes = {db::build::index_on(table, {(*col)->name})};
  const std::string stored = t->table();
  std::vector<Error> left_out;
  Status st = db::create_missing_indexes(
      t->conn(), db::DatabaseSchema{key, {def}}, [&](const std::string&) { return stored; }, &left_out);
  if (!st.ok()) core::log_failure(dbs, "UpdateSettingIndexes", st.error());
}

}  // namespace

void UpdateSettingIndexes(Server& server) {
  using platform::text::trimmed;
  // The table is fixed here and the column comes from the setting; the next line is the other way
  // round.
  index_column(server, "MAIN", "NEWMAIN", trimmed(server.store.general.DvSubIDField));
  index_column(server, "VEXRA", trimmed(server.store.general.VEXRASUBTABLE), "SUBID");
}

}  // namespace vexra::store
