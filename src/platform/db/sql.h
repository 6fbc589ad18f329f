// Helpers for writing one SQL text that runs on both engines. Calling code writes `?` for
// every value (bound, never spliced in), quotes every table and column name with
// quote_ident, and builds LIKE patterns with escape_like:
//
//   "SELECT * FROM " + quote_ident(table) + " WHERE " + quote_ident("DWGNO") +
//   " LIKE ? " + kLikeEscapeClause          with the value  escape_like(prefix) + "%"
#pragma once

#include <string>
#include <string_view>

namespace vexra::platform::db {

enum class Dialect { sqlite, postgres };

// A table or column name in double quotes, in its one canonical spelling: upper case, since
// the original engine ignored case in names and PostgreSQL does not once a name is quoted.
// Embedded double quotes are doubled, so any name is safe; reserved words (DATE, USE, TO)
// work as column names.
std::string quote_ident(std::string_view name);

// The escape character of LIKE patterns and the clause to put right after a pattern.
inline constexpr char kLikeEscape = '!';
inline constexpr std::string_view kLikeEscapeClause = "ESCAPE '!'";

// A text made literal inside a LIKE pattern: %, _ and the escape character are escaped.
// Append your own wildcards ("%" any run, "_" one character) around it.
std::string escape_like(std::string_view text);

// The text with each `?` outside quotes and comments replaced by $1, $2, ... (PostgreSQL's
// parameter markers). Sets `count` to the number of markers.
std::string numbered_placeholders(std::string_view sql, int& count);

}  // namespace vexra::platform::db
