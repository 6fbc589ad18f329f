// Document fields by name and the small value rules of the register: the empty date, the
// character cleaning of values and keys, setting a field from mapped text (SetDocValue) and
// reading one as text (GetDocFieldValue).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::docreg {

// A DATE or ISSDATE that was never set becomes the empty date 1900-01-01.
void DefaultDocDates(DocumentRecord& record);

// Character by character: a blank right after a blank contribution is dropped; CR, "'", ","
// and ":" become "-" in key mode, else a blank; "/" and "\" become "-" in key mode; LF
// becomes a blank when lf_to_blank is on.
std::string CleanFieldValue(std::string_view value, bool key_mode, bool lf_to_blank);

// Sets the field of the column `column` (capitals only; see the register's list) from
// `value`, trimmed and cleaned, or with `copy` from the same field of `second`. A value of the
// wrong kind (letters for a date or REV) leaves the field alone silently; a number out of
// range is shown as "SetDocValue:" and leaves it alone; an unknown name shows
// "Document Field : <name>\t Not Found or is not alterable".
void SetDocValue(const core::DbContext& dbs, DocumentRecord& record, const std::string& column,
                 std::string value, const DocumentRecord& second, bool copy);

// The text of the field named by `key` (any case) into `value`. A record without a document
// number gives GetFieldAlias(key) instead. An unknown key gives "" after the box
// "Couldnt find value for <key>". Errors: SHORTDWGNO with a revision longer than the number.
Status GetDocFieldValue(const core::DbContext& dbs, const std::string& key, const DocumentRecord& record,
                        std::string& value);

// The alias table is never filled: an empty `alias` becomes `name`.
void GetFieldAlias(const std::string& name, std::string& alias);

// Reading numbers and dates from mapped texts.
// The number at the start of the text ("3 rd" gives 3, "x" gives 0; blanks between digits
// are ignored).
double LeadingNumber(std::string_view text);
// A whole text as a number, or nullopt when it is not one.
std::optional<double> WholeNumber(std::string_view text);
// "dd/mm/yyyy", "dd-mm-yyyy" or "dd.mm.yyyy" (optionally with "hh:nn[:ss]"), or the stored
// form "yyyy-mm-dd[ hh:nn:ss]"; nullopt for anything else or a day that does not exist.
std::optional<DateTime> ParseDateText(std::string_view text);

// "dd-mm-yyyy"; "" for a date never set.
std::string FormatDayMonthYear(const std::optional<DateTime>& date);

}  // namespace vexra::docreg
