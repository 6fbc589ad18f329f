// The one writer of the register table NEWMAIN: add ("NEW"), rewrite ("OLD") or delete
// ("NULL", "DELETE") the row of a document number and sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "docreg/document_record.h"
#include "platform/db/value.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// Saves `record` as the row of number and sheet in NEWMAIN of `key`. An empty number takes
// number, sheet and key from the record's DWGNO, SHEETNO and DBSOURCE; "IMPORT" (any case)
// stands for "MAIN" and is written back so. Empty fields get the register's defaults in the
// caller's record, and an unset date becomes 1900-01-01.
//  - "NEW": check and insert in one transaction; an existing row refuses the save (note
//    "An existing record for Document <n> Sht. <s> was found").
//  - "OLD": rewrites the first row; a missing row gives the note "Unable to find Document
//    to Update <n> Sht. <s>"; duplicates rewrite the first and answer false with a note.
//  - "NULL"/"DELETE": deletes the one row (none: true); duplicates delete nothing.
//  - anything else writes nothing and answers false.
// A failing column fails the whole save, nothing written, and the note names it. A lost
// connection or a busy database is retried once. A text column the engine refuses empty (a
// required column the record has no field for: the refusal names "<table>.<column>") is
// given a single blank and the save made again, once per column; each such refusal appends
// ":" and its description to the note. Returns true when the action was done.
bool fnSaveDoc(Server& server, std::string& number, std::string& sheet,
               const std::string& action, std::string& key, DocumentRecord& record,
               std::string& note);

// The value for the register column `column` (any case) from the record: texts cut to
// `size` characters when size > 0; numbers, flags and dates as they are (a date never set
// is the empty date). nullopt for a column the record has no field for.
std::optional<platform::db::Value> fnSetFieldValueByRec(std::string_view column, int size,
                                                        const DocumentRecord& record);

// The first `size` characters of the text (UTF-8 aware) when size > 0 and it is longer.
std::string fnClipToLength(std::string_view value, int size);

}  // namespace vexra::docreg
