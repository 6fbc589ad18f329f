// Case handling and trimming of UTF-8 text. Two foldings, each kept by its callers:
// - to_upper, iequals, ifind (mail, detail, list and form-file texts): ASCII letters and the
//   Latin-1 letters (U+00E0..U+00FE) fold;
// - ascii_upper, ascii_iequals (database names and keys, settings, register values, log
//   lines): ASCII letters only, so other letters stay as stored.
// Everything else is left as it is, and every mapping keeps the byte length.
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

std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// The text without blanks (spaces and tabs) at either end.
std::string_view trim_blanks(std::string_view s);
// The same, as a string of its own.
inline std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }
// The text without white space (blanks, tabs, CR, LF, VT, FF) at either end.
std::string_view trim_white(std::string_view s);

}  // namespace vexra::platform::text
