#include "platform/mailbox/uudecode.h"

namespace vexra::platform::mailbox {
namespace {

bool is_uu_char(char c) { return c >= 0x20 && c <= 0x60; }
unsigned uu_value(char c) { return static_cast<unsigned>(c - 0x20) & 0x3F; }

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Error UuDecoder::bad_line(const std::string& why) const {
  return Error(Errc::parse, "uuencoded line " + std::to_string(line_no_) + " " + why);
}

Status UuDecoder::line(std::string_view text, std::string& out) {
  ++line_no_;
  if (text.ends_with('\r')) text.remove_suffix(1);
  switch (state_) {
    case State::before_begin:
      if (text.starts_with("begin ")) state_ = State::data;
      return ok_status();
    case State::done:
      return ok_status();
    case State::after_data:
      if (without_trailing_blanks(text) == "end") {
        state_ = State::done;
        return ok_status();
      }
      if (without_trailing_blanks(text).empty()) return ok_status();
      return bad_line("follows the last data line but is not \"end\"");
    case State::data:
      break;
  }
  if (without_trailing_blanks(text) == "end") {
    state_ = State::done;
    return ok_status();
  }
  // A line of one blank (no data) has lost that blank in transport when it is empty.
  if (text.empty() || uu_value(text[0]) == 0) {
    if (!text.empty() && !is_uu_char(text[0])) return bad_line("does not start with a length character");
    state_ = State::after_data;
    return ok_status();
  }
  if (!is_uu_char(text[0])) return bad_line("does not start with a length character");
  const std::size_t bytes = uu_value(text[0]);
  const std::size_t chars = (bytes + 2) / 3 * 4;
  std::string_view body = text.substr(1);
  if (body.size() > chars + 1) {
    return bad_line("holds " + std::to_string(body.size()) + " characters where its length byte allows " +
                    std::to_string(chars));
  }
  std::string group(chars, ' ');
  for (std::size_t i = 0; i < chars && i < body.size(); ++i) {
    if (!is_uu_char(body[i])) return bad_line("holds a character that is not uuencoding");
    group[i] = body[i];
  }
  std::size_t left = bytes;
  for (std::size_t i = 0; i < chars && left > 0; i += 4) {
    const unsigned v = uu_value(group[i]) << 18 | uu_value(group[i + 1]) << 12 | uu_value(group[i + 2]) << 6 |
                       uu_value(group[i + 3]);
    for (int shift = 16; shift >= 0 && left > 0; shift -= 8, --left) {
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  }
  return ok_status();
}

Status UuDecoder::finish() const {
  switch (state_) {
    case State::before_begin:
      return Error(Errc::parse, "the uuencoded content has no \"begin\" line");
    case State::data:
    case State::after_data:
      return Error(Errc::parse, "the uuencoded content ends before its \"end\" line (cut short)");
    case State::done:
      break;
  }
  return ok_status();
}

}  // namespace vexra::platform::mailbox
