// Reading a header off a raw mail, as a test finds it in a Maildir or the SMTP sink.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace vexra::testing {

// A header's value from a raw mail (its first line; names without regard to case). Line
// ends may be CRLF or, as an IMAP server keeps them on disk, LF.
inline std::string header_of(const std::string& raw, const std::string& name) {
  std::string head = "\n" + raw.substr(0, std::min(raw.find("\r\n\r\n"), raw.find("\n\n")));
  std::erase(head, '\r');
  std::string lower_head = head, lower_name = "\n" + name + ":";
  for (auto* s : {&lower_head, &lower_name})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower_head.find(lower_name);
  if (at == std::string::npos) return "";
  std::size_t from = at + lower_name.size();
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find('\n', from) - from);
}

}  // namespace vexra::testing
