/*
 * Turns bytes in any charset into well-formed UTF-8. UTF-8 input is scanned with
 * utf8_sequence_length and repaired; other charsets go through iconv, with undecodable bytes
 * replaced by U+FFFD, and the output is checked again. The _or_legacy and detecting wrappers fall
 * back to kDefaultCharset, then to repairing the bytes as UTF-8.
 */
#include "platform/text/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "platform/text/case.h"

namespace vexra::platform::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when it is ill-formed.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // Four leads narrow the second byte's range. E0 80..9F would be overlong, ED A0..BF a surrogate,
  // F0 80..8F overlong, and F4 90..BF past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    // Continuation bytes 80..BF, C0, C1 and F5..FF cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the input counts as ill-formed.
  if (i + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

bool is_latin1_label(std::string_view charset) {
  static constexpr std::string_view kLabels[] = {
      "ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "L1", "US-ASCII", "ASCII", "CP819", "IBM819"};
  for (auto label : kLabels) {
    if (iequals(charset, label)) return true;
  }
  return false;
}

class Iconv {
 public:
  explicit Iconv(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool is_utf8_label(std::string_view charset) {
  return iequals(charset, "UTF-8") || iequals(charset, "UTF8");
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    // Each failing position gives one U+FFFD, and the scan resumes one byte on. So C0 AF gives two
    // replacements: C0 is no lead, and neither is AF.
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string to_utf8_or_legacy(std::string_view bytes, std::string_view charset) {
  // iconv reads "UTF 8" or "UTF\xFF8" as UTF-8 by dropping what it does not expect, and takes
  // "//IGNORE" as an option: a label is used only when it is a plain name.
  const bool plain = charset.find("//") == std::string_view::npos &&
                     std::all_of(charset.begin(), charset.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                              c == '.' || c == ':';
                     });
  auto converted = to_utf8(bytes, plain ? charset : kDefaultCharset);
  // A plain name that iconv does not know is retried as kDefaultCharset.
  if (!converted) converted = to_utf8(bytes, kDefaultCharset);
  if (!converted) return repair_utf8(bytes);
  return std::move(converted.value());
}

std::string utf8_or_legacy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return to_utf8_or_legacy(bytes, kDefaultCharset);
}

bool is_ascii_compatible(std::string_view charset) {
  // Tab, LF, CR and then bytes 0x20..0x7E form the probe.
  std::string probe = "\t\n\r";
  for (char c = ' '; c < 0x7F; ++c) probe += c;
  return to_utf8_or_legacy(probe, charset) == probe;
}

std::string to_utf8_detecting_utf8(std::string_view bytes, std::string_view charset) {
  const bool beyond_ascii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (beyond_ascii && is_valid_utf8(bytes) && is_ascii_compatible(charset)) return to_utf8_or_legacy(bytes, "UTF-8");
  return to_utf8_or_legacy(bytes, charset);
}

Result<std::string> to_utf8(std::string_view bytes, std::string_view charset) {
  // The byte order mark is checked before the label, so it overrides any label, even an unknown
  // one.
  if (bytes.starts_with(kUtf8Bom)) return repair_utf8(bytes.substr(kUtf8Bom.size()));
  if (charset.empty()) charset = kDefaultCharset;
  if (is_utf8_label(charset)) return repair_utf8(bytes);
  const std::string from = is_latin1_label(charset) ? std::string(kDefaultCharset) : std::string(charset);

  Iconv cd(from);
  if (!cd.ok()) return Error(Errc::unsupported, "unknown character set '" + std::string(charset) + "'");

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());  // iconv's signature is not const-correct
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    // E2BIG only means the buffer is full. Its contents were appended above, so iconv is simply
    // called again.
    if (errno == E2BIG) continue;
    // An invalid or truncated sequence: mark it and go on with the next byte.
    out += kReplacement;
    ++in;
    --in_left;
    // Resets the shift state so a stateful charset does not carry state past the skipped byte.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state of stateful charsets.
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  // A converter is outside code: what it hands back is checked like any other input.
  if (!is_valid_utf8(out)) return repair_utf8(out);
  return out;
}

}  // namespace vexra::platform::text
