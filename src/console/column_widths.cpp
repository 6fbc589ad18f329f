/*
 * Compares each edited text's length with its column's defined size as the catalog reports it. The
 * first text that is too long is refused, and the check runs before anything is stored.
 */
#include "console/column_widths.h"

#include "core/text_routines.h"
#include "platform/db/catalog.h"
#include "platform/text/case.h"

namespace vexra::console {

namespace db = platform::db;
using platform::text::ascii_iequals;

Status check_widths(core::TableAccess& table, const std::vector<FieldText>& fields) {
  auto columns = db::Catalog(table.conn()).columns(table.table());
  if (!columns.ok()) return columns.error();
  for (const FieldText& f : fields) {
    for (const db::ColumnInfo& c : *columns) {
      // Names match without regard to ASCII case; a field whose column is not found is skipped.
      if (!ascii_iequals(c.name, f.column)) continue;
      const std::size_t length = core::CharCount(f.value);
      // Only text columns with a positive size are held to it; a size of 0 lets any length
      // through.
      if (c.type == db::ColType::text && c.size > 0 && length > static_cast<std::size_t>(c.size)) {
        return Error(Errc::value_too_long, f.label + " takes at most " + std::to_string(c.size) +
                                               " characters; the value given has " + std::to_string(length) +
                                               ". Nothing was stored.");
      }
      break;
    }
  }
  return ok_status();
}

}  // namespace vexra::console
