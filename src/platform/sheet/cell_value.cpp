/*
 * make_cell_value turns a text value into a cell: a plain decimal stays as written, and anything
 * else goes through clean_cell_text. clean_cell_text steps through the input one UTF-8 sequence at
 * a time with utf8_seq. It drops malformed bytes and characters that xml_char rejects, folds line
 * breaks, escapes "_xHHHH_" runs and stops at kMaxCellText kept characters.
 */
#include "platform/sheet/cell_value.h"

#include <cctype>
#include <cstdint>

namespace vexra::platform::sheet {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed
// (overlong forms and surrogates included).
size_t utf8_seq(std::string_view s, size_t i, std::uint32_t& cp) {
  // Bytes are read as unsigned so the comparisons below do not depend on whether char is signed.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len;
  std::uint32_t min;
  if (c < 0x80) { cp = c; return 1; }
  // The lead byte fixes the sequence length, its payload bits, and the smallest code point that
  // needs that length. For example, C0 80 decodes to 0, which is below 0x80, so it is rejected as
  // overlong.
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the input is malformed.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool xml_char(std::uint32_t cp) {
  // Below 0x20, XML accepts only tab, LF and CR; surrogates have already been rejected by
  // utf8_seq.
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool looks_like_number(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  size_t int_start = i;
  while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  size_t int_len = i - int_start;
  if (int_len == 0) return false;
  // "0" and "0.5" pass, but "07" and "00" do not.
  if (int_len > 1 && v[int_start] == '0') return false;
  size_t frac_len = 0;
  if (i < v.size() && v[i] == '.') {
    ++i;
    size_t f = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    frac_len = i - f;
    if (frac_len == 0) return false;
  }
  if (i != v.size()) return false;
  // Digits beyond what a double keeps exactly would be silently changed.
  size_t significant = (v[int_start] == '0' ? 0 : int_len) + frac_len;
  return significant <= 15;
}

std::string clean_cell_text(std::string_view v, bool* truncated) {
  std::string out;
  out.reserve(v.size());
  size_t chars = 0;
  if (truncated) *truncated = false;
  for (size_t i = 0; i < v.size();) {
    std::uint32_t cp = 0;
    size_t len = utf8_seq(v, i, cp);
    // A malformed sequence costs only one byte; decoding resumes at the next byte.
    if (len == 0) { ++i; continue; }
    std::string_view seq = v.substr(i, len);
    i += len;
    if (!xml_char(cp)) continue;
    // Only kept characters count toward the cap, and they are counted as code points, not bytes; a
    // CR LF pair counts as one.
    if (chars >= kMaxCellText) {
      if (truncated) *truncated = true;
      break;
    }
    if (cp == '\r') {
      // The LF of a CR LF pair is consumed here, so the pair becomes a single '\n'.
      if (i < v.size() && v[i] == '\n') ++i;
      out += '\n';
    } else if (cp == '_' && i + 5 < v.size() && v[i] == 'x' && is_hex(v[i + 1]) &&
               is_hex(v[i + 2]) && is_hex(v[i + 3]) && is_hex(v[i + 4]) && v[i + 5] == '_') {
      // The check i + 5 < size keeps v[i] through v[i + 5] in range. For example, "_x0041_"
      // becomes "_x005F_x0041_".
      out += "_x005F_";  // the '_' itself, escaped; the rest follows as plain text
    } else {
      out += seq;
    }
    ++chars;
  }
  return out;
}

CellValue make_cell_value(std::string_view value) {
  CellValue cv;
  if (value.empty()) return cv;
  if (looks_like_number(value)) {
    cv.kind = CellValue::Kind::number;
    // "-0" is stored as "0"; every other number keeps its exact text.
    cv.text = std::string(value == "-0" ? std::string_view("0") : value);
    return cv;
  }
  cv.kind = CellValue::Kind::text;
  cv.text = clean_cell_text(value, &cv.truncated);
  cv.multiline = cv.text.find('\n') != std::string::npos;
  // Text that cleans down to nothing, such as "\x01", becomes an empty cell.
  if (cv.text.empty()) cv.kind = CellValue::Kind::empty;
  return cv;
}

}  // namespace vexra::platform::sheet
