/*
 * Escapes text for the place it goes. html_escape turns the five markup characters into
 * references, and clean_header_value flattens a value to one mail header line. visible_controls
 * writes control bytes as backslash escapes, and percent_encoded writes bytes outside a small URL
 * set as %XX. Each function reads its input once, byte by byte, into a new string. The last two
 * share append_hex, which writes two uppercase hex digits.
 */
#include "platform/text/escape.h"

#include <cctype>

namespace vexra::platform::text {

std::string html_escape(std::string_view s) {
  std::string out;
  // Reserves an eighth more, because each escaped character grows by three to five bytes; the
  // string still grows past this when more are needed.
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string clean_header_value(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The inner loop swallows a whole run such as \r\n or \n\n\r, and the run yields one blank, so
    // "a\n\n\rb" becomes "a b".
    if (c == '\r' || c == '\n') {
      while (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n')) ++i;
      out += ' ';
    } else if (c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      // dropped
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // Skips the second byte too, so both bytes of U+0080 to U+009F vanish; a 0xC2 followed by
      // any other byte falls to the last branch and is kept.
      ++i;  // C1 control in UTF-8
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// Takes the high nibble first, so 0x0A gives "0A".
void append_hex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string visible_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          append_hex(out, c);
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string percent_encoded(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // c is an unsigned char, so std::isalnum gets a value it is defined for even above 0x7F; a
    // space becomes %20.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      append_hex(out, c);
    }
  }
  return out;
}

}  // namespace vexra::platform::text
