// Reading one register row (NEWMAIN) into a DocumentRecord.
#pragma once

#include <string>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// Reads the row of number (CleanStr) and sheet (trimmed) from NEWMAIN of `key`. The key comes
// back normalised: trimmed, with "" and "IMPORT" (exact capitals) made "MAIN". True when a
// row was read: the record is then that row (the first, for duplicates), completed with
// DBSOURCE = key, ACTIVEWFID (workflow system on, key not "SCAN"), "Not Approved" for an
// empty or "NO" APPROVED, a two-digit REVDESCRIPTION from REV when empty, and FullFileName.
// False leaves the record exactly as it was. A field that cannot be read is shown
// ("ReadRdb:", title "Database Read Error") and keeps its zero value; an error is returned
// only when the row could not be looked for at all.
Result<bool> ReadRdb(Server& server, std::string number, std::string sheet, std::string& key,
                     DocumentRecord& record);

// Whether ReadRdb would find a row, without reading it (nor the document's workflows).
Result<bool> RegisterHolds(const core::DbContext& dbs, const std::string& number, const std::string& sheet, const std::string& key);

}  // namespace vexra::docreg
