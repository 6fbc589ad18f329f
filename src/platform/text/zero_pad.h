// Whole numbers written at a fixed width with leading zeros, as dates and sheet numbers are.
#pragma once

#include <cstddef>
#include <string>

namespace vexra::platform::text {

// The value in decimal with zeros in front up to `width` characters; a minus sign counts
// in the width and stands before the zeros (5 -> "05", -5 -> "-5" and, at width 3, "-05").
// A longer number is written whole.
std::string zero_pad(long long value, std::size_t width);

}  // namespace vexra::platform::text
