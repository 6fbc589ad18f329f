// Conversion of outside text to UTF-8, the one encoding used inside the server.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::text {

// Charset assumed for detail files, attachment lists and legacy templates when nothing says
// otherwise.
inline constexpr std::string_view kDefaultCharset = "windows-1252";

// Converts bytes in the named charset (any name iconv knows) to UTF-8. Bytes that are invalid
// in that charset become U+FFFD; the rest of the text is kept. Input that starts with a UTF-8
// byte order mark is taken as UTF-8 whatever the name says (the mark is dropped). Latin-1 and
// ASCII labels are read as windows-1252, its superset, as browsers do: files that claim them
// routinely carry windows-1252 punctuation. Fails only for a charset name iconv does not know
// (Errc::unsupported).
Result<std::string> to_utf8(std::string_view bytes, std::string_view charset = kDefaultCharset);

// As to_utf8, but a charset name iconv does not know, or one that is no plain name (blanks,
// bytes outside ASCII, "//" options), is read as kDefaultCharset: a label written by outside
// software never stops its text from being read, nor leaks into the result.
std::string to_utf8_or_legacy(std::string_view bytes, std::string_view charset);

// As to_utf8_or_legacy, but bytes that hold characters past ASCII and are well-formed UTF-8
// are read as UTF-8 when the charset keeps ASCII as it is (windows-1252 and the like; not
// UTF-16, UTF-32 or EBCDIC, whose bytes can happen to form UTF-8). Text in a single-byte
// charset with letters past ASCII is almost never valid UTF-8.
std::string to_utf8_detecting_utf8(std::string_view bytes, std::string_view charset);

// Bytes to show that say nothing of their charset (a file name copied off an old Windows
// share): well-formed UTF-8 as it is, any other bytes read as kDefaultCharset. The result is
// all ASCII only when the bytes are.
std::string utf8_or_legacy(std::string_view bytes);

// True when the charset (read as to_utf8_or_legacy reads it) gives every printable ASCII
// character, tab, CR and LF as the same byte.
bool is_ascii_compatible(std::string_view charset);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// True for the labels that mean UTF-8 ("UTF-8", "utf8", any case).
bool is_utf8_label(std::string_view charset);

}  // namespace vexra::platform::text
