// Names for files and folders made from outside text (a subject tag, a received file name).
// The result names one entry inside its folder and nothing else: it cannot be absolute,
// climb out with "..", carry a separator, hide as a dot file or be empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexra::platform::text {

inline constexpr std::size_t kMaxSafeNameLength = 120;
inline constexpr std::string_view kFallbackName = "unnamed";

// Restricts text to ASCII letters, digits, '-', '_' and '.':
// - every other character (a UTF-8 sequence counts as one) becomes '_', so the mapping is
//   positional and safe_name(a) + ".CSV" equals safe_name(a + ".CSV");
// - a leading '.' becomes '_', and in a run of dots every dot after the first becomes '_';
// - a name longer than max_length is cut, keeping a short extension (up to 10 characters);
// - an empty result is replaced by the safe form of fallback, or by "unnamed".
std::string safe_name(std::string_view text, std::string_view fallback = kFallbackName,
                      std::size_t max_length = kMaxSafeNameLength);

// True when text is already its own safe form (safe_name would return it unchanged).
bool is_safe_name(std::string_view text, std::size_t max_length = kMaxSafeNameLength);

}  // namespace vexra::platform::text
