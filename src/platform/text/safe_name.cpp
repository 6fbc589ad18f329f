/*
 * Builds a file name from outside text in four passes. Each disallowed character becomes one '_'
 * and dots are fixed. The result is cut to max_length, keeping a short extension, and dots are
 * fixed again after the cut. safe_name falls back to the fallback text and then to kFallbackName
 * when the result is empty, and is_safe_name checks that a name is already its own result.
 */
#include "platform/text/safe_name.h"

#include <algorithm>

namespace vexra::platform::text {
namespace {

constexpr std::size_t kMaxKeptExtension = 11;  // the dot and up to 10 characters

bool allowed(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// A leading dot would hide the entry; two dots in a row could read as the parent folder.
void fix_dots(std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.' && (i == 0 || s[i - 1] == '.')) s[i] = '_';
  }
}

std::string restrict_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (allowed(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '_';
    // A lead byte (0xC0 or above) swallows the continuation bytes after it, so "é" becomes one
    // '_'; a stray continuation byte on its own gets its own '_'.
    if (c >= 0xC0) {
      while (i + 1 < text.size() && is_continuation(static_cast<unsigned char>(text[i + 1]))) ++i;
    }
  }
  return out;
}

void cap_length(std::string& s, std::size_t max_length) {
  if (s.size() <= max_length) return;
  const auto dot = s.rfind('.');
  // An extension is kept only when the last dot is past position 0, the dot and what follows fit
  // in 11 characters, and at least one character before it survives; "abcd.x.pdf" cut to 6 keeps
  // ".pdf" and gives "ab.pdf".
  const bool keep_extension = dot != std::string::npos && dot > 0 && s.size() - dot <= kMaxKeptExtension &&
                              s.size() - dot < max_length;
  if (keep_extension) {
    const std::string extension = s.substr(dot);
    s = s.substr(0, max_length - extension.size()) + extension;
  } else {
    s.resize(max_length);
  }
}

std::string restrict(std::string_view text, std::size_t max_length) {
  std::string s = restrict_characters(text);
  fix_dots(s);
  cap_length(s, max_length);
  fix_dots(s);  // the cut may have brought two dots together
  return s;
}

}  // namespace

std::string safe_name(std::string_view text, std::string_view fallback, std::size_t max_length) {
  // A max_length of 0 is raised to 1. Every non-empty input therefore leaves at least one
  // character, and the fallback is used only for empty text.
  max_length = std::max<std::size_t>(max_length, 1);
  std::string s = restrict(text, max_length);
  if (s.empty()) s = restrict(fallback, max_length);
  if (s.empty()) s = restrict(kFallbackName, max_length);
  return s;
}

bool is_safe_name(std::string_view text, std::size_t max_length) {
  // The fallback passed here never matters, since a non-empty text never sanitises to empty.
  return !text.empty() && safe_name(text, kFallbackName, max_length) == text;
}

}  // namespace vexra::platform::text
