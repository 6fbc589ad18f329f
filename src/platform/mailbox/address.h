// Mail addresses and header texts as this layer accepts them for outgoing mail.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::mailbox {

// A display name and an addr-spec ("name@example.org"); either may be empty.
struct Address {
  std::string name;
  std::string address;

  bool operator==(const Address&) const = default;
};

// Whether `s` is exactly one RFC 5322 addr-spec (dot-atom or quoted local part, dot-atom or
// literal domain), ASCII only, within the SMTP length limits. Lists, display names, angle
// brackets and blanks are refused, so one submitted address is never several recipients.
bool is_valid_addr_spec(std::string_view s);

// The address a caller gives, checked: white space (blanks, tabs, line breaks) trimmed, one
// leading "SMTP:" (any case) removed (the form the rest of the system writes addresses in),
// then it must be one addr-spec. A refusal is kNotAnAddress and the value quoted, its
// control characters written visibly ("\n").
inline constexpr std::string_view kNotAnAddress = "not a single valid mail address: ";
Result<std::string> normalise_address(std::string_view s);

// A header value made safe to write: CR and LF become blanks, other control characters
// (and DEL) are dropped, invalid UTF-8 is repaired, blanks at the ends trimmed.
std::string clean_header_text(std::string_view s);

}  // namespace vexra::platform::mailbox
