/*
 * Cuts a quoted column name out of a database error text.
 */
#include "core/error_text.h"

#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_upper;

std::string ExtractQuotedValue(std::string_view text, std::string_view key) {
  const std::size_t found = ascii_upper(text).find(ascii_upper(key));
  // The +1 skips the separator: key NEWMAIN in "Field NEWMAIN.TITLE' is too long" starts at T and
  // gives TITLE.
  const std::size_t start = found == std::string::npos ? key.size() : found + key.size() + 1;
  if (start > text.size()) return "";
  const std::size_t quote = text.find('\'', start);
  if (quote == std::string_view::npos) return "";
  return std::string(text.substr(start, quote - start));
}

}  // namespace vexra::core
