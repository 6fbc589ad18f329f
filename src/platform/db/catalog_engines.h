// Engine-specific halves of the Catalog. Private to platform/db.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/db/catalog.h"

namespace vexra::platform::db::catalog_detail {

// A name quoted exactly as stored (quote_ident would put it in canonical case).
std::string quote_stored(std::string_view name);

namespace sqlite {
Result<std::optional<std::string>> find_table(Connection& conn, std::string_view table);
Result<std::vector<ColumnInfo>> columns(Connection& conn, const std::string& table);
// Makes the table anew with `cols` in place of its columns, in the caller's transaction.
// `sources` names, per new column, the old column its values come from ("" for none).
Status rebuild(Connection& conn, const std::string& table, const std::vector<ColumnDef>& cols,
               const std::vector<std::string>& sources);
}  // namespace sqlite

namespace pg {
Result<std::optional<std::string>> find_table(Connection& conn, std::string_view table);
Result<std::vector<ColumnInfo>> columns(Connection& conn, const std::string& table);
// Replaces the column's length check (none when size is 0), in the caller's transaction.
Status set_length_check(Connection& conn, const std::string& table, const std::string& column, int size);
// Names of the length checks on a column.
Result<std::vector<std::string>> length_checks(Connection& conn, const std::string& table,
                                               const std::string& column);
}  // namespace pg

}  // namespace vexra::platform::db::catalog_detail
