/*
 * Turns one DocumentRecord into the column/value pairs that a register row is written from,
 * walking the table's own column list in order. fnSetFieldValueByRec supplies each value by column
 * name and width. Text values lose NUL bytes and are trimmed, and text values bound for number or
 * date columns are checked. The first bad column stops the fill with an error that quotes its
 * name. Unknown column names are remembered in a set on the Server, so each is logged once, which
 * is why the Server is taken by non-const reference.
 */
#include "docreg/record_fill.h"

#include <algorithm>

#include "docreg/server.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "docreg/register_write.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

bool is_text_column(const db::ColumnInfo& c) {
  return c.type == db::ColType::text || c.type == db::ColType::memo;
}

bool is_number_column(const db::ColumnInfo& c) {
  switch (c.type) {
    case db::ColType::byte:
    case db::ColType::integer:
    case db::ColType::long_int:
    case db::ColType::double_:
    case db::ColType::currency:
    case db::ColType::flag:
      return true;
    default:
      return false;
  }
}

// Removes every NUL byte wherever it stands, so "a\0b" becomes "ab" instead of the text being cut
// off at the NUL.
std::string without_nul(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

Result<std::vector<ColumnValue>> FillRecordFields(Server& server,
                                                  const std::vector<db::ColumnInfo>& columns,
                                                  const docreg::DocumentRecord& record) {
  std::vector<ColumnValue> out;
  out.reserve(columns.size());
  for (const auto& col : columns) {
    // Auto-numbered columns are left for the table to fill, so they never appear in the output.
    if (col.autonumber()) continue;
    auto value = docreg::fnSetFieldValueByRec(col.name, col.size, record);
    if (!value) {
      // insert(...).second is true only the first time an upper-cased name enters the set, so each
      // unknown column is logged once, however many rows are filled.
      if (server.docreg.unknown_columns_logged.insert(ascii_upper(col.name)).second) {
        log_error_line(server, col.name + " is not recognised by fnSetFieldValueByRec", true);
      }
      continue;
    }
    if (is_text_column(col)) {
      // The width-limited value is trimmed after it is cut. For example, "  Long title" cut to 5
      // gives "  Lon", which trims to "Lon".
      std::string text(trim_blanks(without_nul(value->as_text())));
      if (col.size > 0) {
        // Width 0 asks for the whole value, only to tell whether the cut lost characters. The
        // whole value is counted after trimming, so trailing blanks alone never trigger the log.
        std::string whole = without_nul(docreg::fnSetFieldValueByRec(col.name, 0, record)->as_text());
        if (core::CharCount(trim_blanks(whole)) > static_cast<std::size_t>(col.size)) {
          log_line(server, "The value of " + col.name + " was cut to " + std::to_string(col.size) +
                               " characters",
                   true);
        }
      }
      *value = db::Value(text);
    } else if (is_number_column(col) && value->kind() == db::Value::Kind::text) {
      // A text value in a number column must pass WholeNumber. Otherwise the fill stops, and the
      // quoted column name can be read back with ExtractQuotedValue.
      if (!docreg::WholeNumber(value->as_text())) {
        return Error(Errc::invalid_argument,
                     "'" + col.name + "' needs a number, not '" + value->as_text() + "'");
      }
    } else if (col.type == db::ColType::datetime && value->kind() == db::Value::Kind::text) {
      // A text value in a date column is refused whatever it holds.
      return Error(Errc::invalid_argument, "'" + col.name + "' needs a date");
    }
    out.push_back({col.name, std::move(*value)});
  }
  return out;
}

}  // namespace vexra::docreg
