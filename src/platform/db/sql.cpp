/*
 * Builds SQL text: identifiers uppercased and double-quoted, LIKE patterns with their wildcards
 * escaped, and ?-placeholders rewritten as numbered $n ones outside quotes and comments.
 */
#include "platform/db/sql.h"

#include "platform/text/case.h"

namespace vexra::platform::db {

using platform::text::ascii_upper;

std::string quote_ident(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  // Uppercasing makes "Full Name" become "FULL NAME" in quotes whatever case the definitions use.
  // Any embedded double quote is doubled.
  for (char c : ascii_upper(name)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The escape character also escapes itself, so a literal escape character in the text still
    // matches only itself.
    if (c == '%' || c == '_' || c == kLikeEscape) out += kLikeEscape;
    out += c;
  }
  return out;
}

// Question marks inside quotes or comments are copied as they are; all others become $1, $2 and so
// on. "a=? AND b='?'" gives "a=$1 AND b='?'" with count 1.
std::string numbered_placeholders(std::string_view sql, int& count) {
  std::string out;
  out.reserve(sql.size() + 8);
  count = 0;
  size_t i = 0;
  auto copy_quoted = [&](char q) {
    out += sql[i++];
    while (i < sql.size()) {
      char c = sql[i++];
      out += c;
      if (c == q) {
        if (i < sql.size() && sql[i] == q) {
          out += sql[i++];  // doubled quote stays inside
        } else {
          return;
        }
      }
    }
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      copy_quoted(c);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      if (end == std::string_view::npos) end = sql.size();
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      // An unclosed block comment is copied to the end of the text.
      size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++count);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace vexra::platform::db
