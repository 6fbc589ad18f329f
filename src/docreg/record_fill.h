// Filling the columns of one register row from a DocumentRecord, column by column by name,
// so the register writer needs no column list of its own: whatever columns the table has
// are taken from the record's field of the same name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error_text.h"
#include "docreg/document_record.h"
#include "platform/db/catalog.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::docreg {

struct Server;

struct ColumnValue {
  std::string column;  // as the table spells it
  platform::db::Value value;
};

// The values of every column of `columns` (the table's, in order) from the record. All are
// built and checked before anything is written: on failure nothing is returned and the error
// names the column. Auto-numbered columns and columns the record has no field for are left
// out (the latter logged once per run). Texts lose NUL characters, are cut to the column's
// width (logged) and trimmed. A date never set is the empty date.
Result<std::vector<ColumnValue>> FillRecordFields(Server& server,
                                                  const std::vector<platform::db::ColumnInfo>& columns,
                                                  const docreg::DocumentRecord& record);

// The register writer reads the failing column out of an error description with this.
using core::ExtractQuotedValue;

}  // namespace vexra::docreg
