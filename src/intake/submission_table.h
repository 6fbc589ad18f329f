// The submission table (named by the setting VEXRASUBTABLE, server database): one row per
// Sub ID (text column SUBID) and one column per submission field-map APPFIELD, so that later
// jobs can use a submission's details by column name. The table and its columns are made by
// the installation; this module never creates either.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db_context.h"
#include "core/table_access.h"
#include "intake/services.h"
#include "platform/db/catalog.h"
#include "platform/db/value.h"
#include "platform/result.h"
#include "store/field_maps.h"
#include "store/submission_log.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

struct SubTableWrite {
  bool added = false;                  // a new row (else the existing row was updated)
  std::vector<std::string> written;    // columns written, as stored
  std::vector<std::string> skipped;    // APPFIELDs not written: no such column, or a bad value
  std::vector<std::string> truncated;  // text columns whose value was cut to the defined size
};

// Writes the Sub ID's row from the map's current values (entries with an empty APPFIELD are
// not stored; of two entries with one APPFIELD the later wins). Every name is checked against
// the catalog first. By column type: flag or 16-bit integer take the value as a flag (True,
// Yes, -1, 0, False, No, numbers); other numbers the value as a number; dates a date text;
// text the value trimmed (CleanStr) and cut to the column's size. A column the table lacks
// or a value its type cannot take is logged, recorded as an error row and skipped; the rest
// is written. A cut value is logged. Errors (logged, error row written, nothing stored): the
// table or its SUBID column is missing, or the write fails.
Result<SubTableWrite> SaveSubTable(const core::DbContext& dbs, Services& services, const std::string& table,
                                   const std::string& sub_id, const std::vector<store::SubFieldRecord>& map);

// The value a column of the table takes from a text, or nullopt when it cannot: flag or
// 16-bit integer columns a flag (True, Yes, -1, 0, False, No, numbers); other numbers a number
// (empty: Null); dates a date text (empty: Null); text the value trimmed (CleanStr) and cut to
// the column's size, `cut` telling whether it was.
std::optional<platform::db::Value> sub_table_value(const platform::db::ColumnInfo& col, const std::string& text, bool& cut);

// Writes the values (stored column name, value) into the Sub ID's row of the table, whose key
// column is subid_column: an update of the row when there is one (nothing when no value is
// given), else a new row. True when a row was added.
Result<bool> write_sub_table_row(const core::TableAccess& table, const std::string& subid_column,
                                 const std::string& sub_id,
                                 const std::vector<std::pair<std::string, platform::db::Value>>& values);

// The column's value in the Sub ID's row as text; "" when there is no row, the value is Null,
// the table or column does not exist, or anything fails. Logs nothing.
std::string GetSubTableValue(const core::DbContext& dbs, const std::string& table, const std::string& sub_id,
                             const std::string& column);

// The site address of `record`'s submission (LOC_ADD1..4, LOC_POSTCODE of its row in the
// submission table, VEXRASUBTABLE) into its memory-only fields; empty where there is none.
void fill_site_address(Server& server, store::SubmissionRecord& record);

}  // namespace vexra::intake
