/*
 * Cleans names that arrive in mail or are given for folders before they reach logs, disk or an
 * IMAP server. valid_utf8 repairs bytes, and every public function here uses it: attachment_name
 * strips control characters from the repaired text, safe_file_name cuts a name down to one path
 * component within kMaxFileNameBytes with help from utf8_prefix, check_folder_name rejects a bad
 * name instead of repairing it, and to_imap_utf7 re-encodes repaired UTF-8. No state is kept
 * between calls.
 */
#include "platform/mailbox/names.h"

#include <glib.h>

namespace vexra::platform::mailbox {

namespace {

// Longest prefix of valid UTF-8 `s` that fits in `max` bytes without cutting a character.
std::string_view utf8_prefix(std::string_view s, size_t max) {
  // A string that already fits is returned whole, so from here on s.size() > max and s[max] is a
  // valid index.
  if (s.size() <= max) return s;
  // Steps back over continuation bytes (10xxxxxx) until s[n] is a lead byte, so the cut falls
  // before that character. Example: "ab" followed by C3 A4, max 3: s[3] is A4, a continuation
  // byte, so n drops to 2 and the result is "ab".
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

std::string valid_utf8(std::string_view s) {
  // Valid input is copied as it is, which skips GLib's allocation.
  if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::string(s);
  // GLib returns a newly allocated string, so it is copied into out and then freed.
  gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

std::string attachment_name(std::string_view received) {
  const std::string name = valid_utf8(received);
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // C0 controls and DEL are single bytes. Every byte of a multi-byte character is at least 0x80,
    // so those bytes pass this test.
    if (c < 0x20 || c == 0x7f) continue;
    // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      // Drops both bytes of the C1 character: the lead byte through continue and its continuation
      // byte through ++i. Example: "a" C2 85 "b" gives "ab".
      ++i;
      continue;
    }
    out += name[i];
  }
  return out;
}

std::string safe_file_name(std::string_view received) {
  // Only the text after the last separator of either style is kept. Example: "../../etc\x.txt"
  // becomes "x.txt".
  auto cut = received.find_last_of("/\\");
  if (cut != std::string_view::npos) received.remove_prefix(cut + 1);

  std::string name;
  for (char ch : received) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) continue;
    // Dot runs collapse while the name is built, so "a...b" becomes "a.b" and no ".." is left.
    if (ch == '.' && !name.empty() && name.back() == '.') continue;
    name += ch;
  }
  name = valid_utf8(name);
  // U+FFFD replacements and C1 controls are harmless bytes; only ASCII matters for paths.
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // Example: "..." trims to nothing and gives "attachment".
  if (name.empty()) return "attachment";

  // An extension, counted from the last dot and including it, is kept only when it is at most 16
  // bytes. A longer one is dropped and only the stem is cut.
  if (name.size() > kMaxFileNameBytes) {
    auto dot = name.rfind('.');
    std::string ext = (dot != std::string::npos && name.size() - dot <= 16) ? name.substr(dot) : "";
    // Example: a 250-byte name ending in ".pdf" keeps 4 bytes of extension, so the stem is the
    // longest prefix that fits in 196 bytes without splitting a character, and the result is at
    // most 200 bytes.
    std::string stem = std::string(utf8_prefix(name, kMaxFileNameBytes - ext.size()));
    name = stem + ext;
  }
  return name;
}

Status check_folder_name(std::string_view name) {
  // The name is repaired only for the error text, so the message stays valid UTF-8 even when the
  // name is not.
  auto bad = [&](const std::string& why) {
    return Error(Errc::invalid_argument, "unusable mail folder name \"" + valid_utf8(name) +
                                             "\": " + why);
  };
  if (name.empty()) return Error(Errc::invalid_argument, "a mail folder name is empty");
  if (name.size() > 200) return bad("longer than 200 bytes");
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    return bad("not valid UTF-8");
  }
  if (name.front() == '.') return bad("starts with '.'");
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return bad("holds a control character");
    if (ch == '/' || ch == '\\') return bad("holds a path separator");
    if (ch == '*' || ch == '%') return bad("holds a wildcard character");
  }
  return ok_status();
}

// Printable ASCII passes through, with '&' written as "&-". Every other run of code points is
// gathered as UTF-16 and written by flush as '&', then modified base64 (',' in place of '/'), then
// '-'.
std::string to_imap_utf7(std::string_view utf8) {
  static const char kB64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
  std::string out;
  std::u16string pending;  // non-ASCII run, as UTF-16
  auto flush = [&] {
    if (pending.empty()) return;
    out += '&';
    // At most 5 unused bits stay in acc between units, because the mask below clears everything
    // above them. This keeps the shift by 16 inside an unsigned.
    unsigned bits = 0, acc = 0;
    for (char16_t u : pending) {
      acc = (acc << 16) | u;
      bits += 16;
      while (bits >= 6) {
        bits -= 6;
        out += kB64[(acc >> bits) & 0x3F];
      }
      acc &= (1u << bits) - 1;
    }
    // The 2 or 4 bits left over are padded with zero bits on the right, and no '=' is written.
    // Example: one unit of 16 bits gives two characters with 4 bits left, and those become a third
    // character.
    if (bits > 0) out += kB64[(acc << (6 - bits)) & 0x3F];
    out += '-';
    pending.clear();
  };
  // Repairing first means g_utf8_get_char only ever reads valid sequences.
  std::string valid = valid_utf8(utf8);
  const char* p = valid.c_str();
  const char* end = p + valid.size();
  while (p < end) {
    gunichar cp = g_utf8_get_char(p);
    p = g_utf8_next_char(p);
    if (cp >= 0x20 && cp <= 0x7e) {
      // The pending run is closed before each ASCII character, so runs and ASCII stay in their
      // original order.
      flush();
      if (cp == '&') out += "&-";
      else out += static_cast<char>(cp);
    } else if (cp > 0xFFFF) {
      // A code point above U+FFFF becomes a surrogate pair. Example: U+1F600 minus 0x10000 is
      // 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 =
      // 0xDE00.
      cp -= 0x10000;
      pending += static_cast<char16_t>(0xD800 + (cp >> 10));
      pending += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      pending += static_cast<char16_t>(cp);
    }
  }
  // A non-ASCII run at the end of the name is written only here.
  flush();
  return out;
}

}  // namespace vexra::platform::mailbox
