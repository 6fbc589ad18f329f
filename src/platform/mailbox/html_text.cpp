/*
 * Turns an HTML body into plain text in two passes. The first pass walks the markup once: it skips
 * comments and script, style and head elements, and turns a few tags into line breaks, "- "
 * bullets or blanks. It also decodes character references and copies other text, with its line
 * breaks turned into blanks. The second pass splits that result on '\n', collapses runs of blanks,
 * trims each line, and turns any run of empty lines into one empty line.
 */
#include "platform/mailbox/html_text.h"
#include "platform/text/case.h"

#include <glib.h>

#include <array>
#include <cstdlib>

namespace vexra::platform::mailbox {

namespace {

void append_code_point(std::string& out, unsigned long cp) {
  // Zero, values beyond Unicode and surrogates become U+FFFD, so the output stays valid UTF-8.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  char buf[8];
  int n = g_unichar_to_utf8(static_cast<gunichar>(cp), buf);
  out.append(buf, static_cast<size_t>(n));
}

// Decodes the reference starting at html[i] == '&'; returns how many bytes it used (0: none).
size_t decode_reference(std::string_view html, size_t i, std::string& out) {
  auto semi = html.find(';', i);
  // A reference spanning more than ten bytes from '&' to ';', or with no ';', is not decoded; the
  // '&' is then copied as text.
  if (semi == std::string_view::npos || semi - i > 10) return 0;
  std::string_view ref = html.substr(i + 1, semi - i - 1);
  if (ref.size() > 1 && ref[0] == '#') {
    std::string digits(ref.substr(1));
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.erase(0, 1);
    }
    if (digits.empty()) return 0;
    char* end = nullptr;
    unsigned long cp = std::strtoul(digits.c_str(), &end, base);
    // strtoul must use every digit: "&#12a;" is not decoded.
    if (*end != '\0') return 0;
    append_code_point(out, cp);
    // The count covers '&' through ';': "&#65;" uses 5 bytes and appends "A".
    return semi - i + 1;
  }
  static const std::array<std::pair<const char*, const char*>, 12> kNamed{{
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
      {"nbsp", " "}, {"pound", "\xC2\xA3"}, {"euro", "\xE2\x82\xAC"}, {"copy", "\xC2\xA9"},
      {"ndash", "\xE2\x80\x93"}, {"mdash", "\xE2\x80\x94"}, {"hellip", "\xE2\x80\xA6"},
  }};
  for (const auto& [name, text] : kNamed) {
    if (ref == name) {
      out += text;
      return semi - i + 1;
    }
  }
  return 0;
}

bool is_block_tag(const std::string& name) {
  static const char* kBlocks[] = {"p",  "div", "tr", "table", "h1", "h2", "h3", "h4", "h5",
                                  "h6", "ul",  "ol", "blockquote", "pre", "hr",
                                  "title"};
  for (const char* b : kBlocks) {
    if (name == b) return true;
  }
  return false;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string raw;  // text with '\n' for breaks, blanks not yet collapsed
  size_t i = 0;
  while (i < html.size()) {
    char c = html[i];
    if (c == '<') {
      if (html.compare(i, 4, "<!--") == 0) {
        auto end = html.find("-->", i + 4);
        i = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      auto close = html.find('>', i);
      // An unclosed '<' ends the conversion, and everything after it is dropped.
      if (close == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, close - i - 1);
      bool end_tag = !tag.empty() && tag[0] == '/';
      if (end_tag) tag.remove_prefix(1);
      size_t n = 0;
      while (n < tag.size() && (g_ascii_isalnum(tag[n]))) ++n;
      std::string name = text::ascii_lower(tag.substr(0, n));
      i = close + 1;
      if (!end_tag && (name == "script" || name == "style" || name == "head")) {
        // The closing tag is found case-insensitively, and the loop then reads it as an end tag,
        // which adds nothing. When there is no closing tag, the rest of the input is skipped.
        auto stop = text::ascii_lower(html.substr(i)).find("</" + name);
        i = stop == std::string::npos ? html.size() : i + stop;
        continue;
      }
      if (name == "br") {
        raw += '\n';
      } else if (name == "li" && !end_tag) {
        raw += "\n- ";
      } else if (name == "td" || name == "th") {
        raw += ' ';
      } else if (is_block_tag(name)) {
        raw += "\n\n";
      }
      continue;
    }
    if (c == '&') {
      size_t used = decode_reference(html, i, raw);
      if (used) {
        i += used;
        continue;
      }
    }
    // Line breaks in the source become blanks; only tags make breaks in the text.
    raw += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    ++i;
  }

  // Collapse blanks inside lines, trim lines, keep at most one empty line.
  std::string out;
  size_t empty_run = 0;
  size_t pos = 0;
  // The loop uses <= so that the segment after the last '\n' (or the whole text when there is
  // none) is handled too; pos then passes the size and the loop ends.
  while (pos <= raw.size()) {
    auto nl = raw.find('\n', pos);
    if (nl == std::string::npos) nl = raw.size();
    std::string line;
    for (size_t k = pos; k < nl; ++k) {
      char ch = raw[k];
      if (ch == ' ' && (line.empty() || line.back() == ' ')) continue;
      line += ch;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) {
      ++empty_run;
    } else {
      // Leading and trailing empty lines vanish. For example, "<p>a</p><p>b</p>" gives raw
      // "\n\na\n\n\n\nb\n\n", whose three empties between "a" and "b" become one: "a\n\nb".
      if (!out.empty()) out += empty_run > 0 ? "\n\n" : "\n";
      out += line;
      empty_run = 0;
    }
    pos = nl + 1;
  }
  return out;
}

}  // namespace vexra::platform::mailbox
