// An XML text as a pretty printer writes it, for tests of what white space does to values.
#pragma once

#include <string>

namespace vexra::testing {

// Each element on a line of its own, and each value on an indented line of its own between
// its tags; a text that is white space only (between elements) is replaced by a line break.
inline std::string pretty_printed(const std::string& xml) {
  std::string out;
  for (std::size_t at = 0; at < xml.size();) {
    const std::size_t open = xml.find('<', at);
    if (open == std::string::npos) {
      out += xml.substr(at);
      break;
    }
    std::string text = xml.substr(at, open - at);
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) text = "\n      " + text + "\n    ";
    else if (at > 0) text = "\n  ";
    out += text;
    const std::size_t close = xml.find('>', open);
    if (close == std::string::npos) return out + xml.substr(open);
    out += xml.substr(open, close + 1 - open);
    at = close + 1;
  }
  return out;
}

}  // namespace vexra::testing
