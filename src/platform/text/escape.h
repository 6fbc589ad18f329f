// Making outside text safe for the place it is put: HTML documents, mail header values and URLs.
#pragma once

#include <string>
#include <string_view>

namespace vexra::platform::text {

// The text with & < > " ' written as character references, fit for element content and
// quoted attribute values alike.
std::string html_escape(std::string_view s);

// A value fit for one mail header line: every run of CR and LF becomes one blank (so a value
// cannot start a header of its own), tabs become blanks, and the other control characters
// (C0, DEL, C1) are dropped.
std::string clean_header_value(std::string_view s);

// A value quoted in a message, its control characters written visibly: \n, \r, \t, and
// \xNN for the others (C0 and DEL), so a reader sees what the value held.
std::string visible_controls(std::string_view s);

// The bytes fit for the path or query of a URL: letters, digits and / - _ . ~ as they are,
// every other byte as %XX.
std::string percent_encoded(std::string_view bytes);

}  // namespace vexra::platform::text
