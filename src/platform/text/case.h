// Case handling of UTF-8 text where the system compares "without regard to case": ASCII
// letters and the Latin-1 letters (U+00E0..U+00FE) fold; everything else is left as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexra::platform::text {

std::string to_upper(std::string_view s);

// Equality and search without regard to case (in the sense of to_upper).
bool iequals(std::string_view a, std::string_view b);
// Position of the first occurrence of needle at or after from, or npos. An empty needle is
// found at from when from <= haystack.size().
std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from = 0);

// The text without blanks (spaces and tabs) at either end.
std::string_view trim_blanks(std::string_view s);

}  // namespace vexra::platform::text
