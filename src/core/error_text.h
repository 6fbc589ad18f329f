// Names cut out of a database's error descriptions, so that a writer can tell which column a
// failed update complained about.
#pragma once

#include <string>
#include <string_view>

namespace vexra::core {

// The text after `key` and one separator character, up to the next apostrophe; both
// searches ignore case. A missing key counts as found just before the text, so the cut then
// starts at the key's length. Without an apostrophe after the start there is no value: "",
// which a caller must not take for a column name.
std::string ExtractQuotedValue(std::string_view text, std::string_view key);

}  // namespace vexra::core
