/*
 * Splits list text into items separated by commas or line ends. split_items trims unquoted items
 * of blanks at both ends and takes a quoted item up to its closing quote. read_list_file reads a
 * list file with a size limit, converts it to UTF-8, and can drop a leading description line.
 * descriptions_only_note words a note when nothing follows that dropped line.
 */
#include "intake/item_stream.h"

#include "platform/text/charset.h"
#include "platform/text/read_file.h"

namespace vexra::intake {

namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_separator(char c) { return c == ',' || is_line_end(c); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Past one separator at pos: a comma, or a line end (CRLF counts as one).
std::size_t skip_separator(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return pos;
  // A lone CR or LF is one separator each, so a blank line yields an empty item: "a\r\n\r\nb"
  // gives "a", "", "b".
  if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') return pos + 2;
  return pos + 1;
}

std::size_t next_separator(std::string_view s, std::size_t pos) {
  while (pos < s.size() && !is_separator(s[pos])) ++pos;
  return pos;
}

}  // namespace

std::vector<std::string> split_items(std::string_view s) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && is_blank(s[pos])) ++pos;
    std::string item;
    if (pos < s.size() && s[pos] == '"') {
      const std::size_t close = s.find('"', pos + 1);
      // A quote that is never closed runs to the end of the text.
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      item.assign(s.substr(pos + 1, end - pos - 1));
      // Text after the closing quote up to the next separator is dropped: "\"x\"y,z" gives "x",
      // "z".
      pos = next_separator(s, end == s.size() ? end : end + 1);
    } else {
      const std::size_t end = next_separator(s, pos);
      std::size_t last = end;
      while (last > pos && is_blank(s[last - 1])) --last;
      item.assign(s.substr(pos, last - pos));
      pos = end;
    }
    items.push_back(std::move(item));
    // A separator at the very end ends the loop, so "a," gives only "a", not a trailing empty
    // item.
    pos = skip_separator(s, pos);
  }
  return items;
}

Result<std::string> read_list_file(const std::filesystem::path& path, std::string_view charset,
                                   bool drop_first_line) {
  auto bytes = platform::text::read_file_bytes(path, kMaxListFileBytes);
  if (!bytes) return bytes.error();
  std::string text = platform::text::to_utf8_detecting_utf8(*bytes, charset);
  if (drop_first_line) {
    std::size_t end = 0;
    while (end < text.size() && !is_line_end(text[end])) ++end;
    // The first line is removed together with its line end, with CRLF counted as one.
    text.erase(0, skip_separator(text, end));
  }
  return text;
}

std::string descriptions_only_note(const std::filesystem::path& path, std::string_view text, bool drop_first_line,
                                   std::string_view setting) {
  // The note is given only when the first line was dropped and what remains holds nothing but
  // blanks and line ends.
  if (!drop_first_line || text.find_first_not_of(" \t\r\n") != std::string_view::npos) return "";
  return path.string() + " has no line of values below its first line, which " + std::string(setting) +
         " has read as descriptions";
}

}  // namespace vexra::intake
