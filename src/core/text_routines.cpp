/*
 * Implements the shared text and list routines. CharCount underlies every length rule, so
 * thresholds are in code points while positions and substrings stay in bytes. subSplitDelimited
 * also serves as the membership test of the list append, so its keep-whole rule decides which
 * items count as already present. Both append overloads pass through one helper that takes the
 * host as a pointer.
 */
#include "core/text_routines.h"

#include <algorithm>

#include "platform/text/case.h"

namespace vexra::core {
namespace {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;

// The size check runs before substr, so the slice never runs past the end. Callers keep pos below
// text.size(), so the subtraction cannot wrap.
bool starts_with_no_case(std::string_view text, std::size_t pos, std::string_view what) {
  return text.size() - pos >= what.size() && ascii_iequals(text.substr(pos, what.size()), what);
}

// Folding only ASCII keeps every byte at its index, so a position found in the upper-cased copy is
// also valid in the original text.
std::size_t find_no_case(std::string_view text, char c, std::size_t from) {
  return ascii_upper(text).find(ascii_upper(std::string_view(&c, 1))[0], from);
}

}  // namespace

std::size_t CharCount(std::string_view utf8) {
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), which gives one per code
  // point: 'é' is two bytes and counts 1.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string CleanStr(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  // Empty or all-space text has no first non-space, so it gives "".
  if (first == std::string_view::npos) return {};
  // For '  abc  ', first is 2 and the last non-space is 4, so the result is substr(2, 3) = 'abc';
  // tabs are not trimmed.
  auto trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (trimmed.find('\0') != std::string_view::npos) return {};
  return std::string(trimmed);
}

std::vector<std::string> subSplitDelimited(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> whole{std::string(text)};
  // The length is measured in code points, not bytes, so the two-byte '§' still qualifies. An
  // empty delimiter or a two-character one like ';;' returns the text whole.
  if (CharCount(delimiter) != 1) return whole;
  std::vector<std::string> pieces;
  bool split = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (starts_with_no_case(text, i, delimiter)) {
      auto piece = text.substr(start, i - start);
      // Only a piece ended by a delimiter can set split; the tail never does, so 'a;bcd' stays
      // whole.
      if (CharCount(piece) >= 2) split = true;
      pieces.emplace_back(piece);
      i += delimiter.size();
      start = i;
    } else {
      ++i;
    }
  }
  if (!split) return whole;
  // After a trailing delimiter, start equals text.size(), so no empty last piece is added:
  // 'ab;cd;' gives {'ab', 'cd'}.
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

namespace {

// The append of both forms; host is null only when there is no limit to warn about.
void add_to_list(platform::ui::Host* host, std::string& list, std::string_view item, std::string_view delimiter,
                 std::size_t max_length) {
  if (item.empty()) return;
  // Because the list may stay one whole piece, 'a' is not found in 'a;b' (no piece there is two
  // characters), and the append goes ahead.
  for (const auto& piece : subSplitDelimited(list, delimiter))
    if (ascii_iequals(piece, item)) return;
  // For 'aaaa;bbb' (8) plus 'cc' (2), the sum is 10, which reaches a max of 10 and is refused;
  // plus 'c' it is 9 and is appended.
  std::size_t would_be = CharCount(item) + CharCount(list);
  if (host && max_length != 0 && would_be >= max_length) {
    platform::ui::Box box;
    box.text = "Addition will make entry too long";
    box.icon = platform::ui::Icon::exclamation;
    host->message_box(box);
    return;
  }
  // An empty list takes the item with no leading delimiter.
  if (!list.empty()) list += delimiter;
  list += item;
}

}  // namespace

void subAddToDelimitedList(platform::ui::Host& host, std::string& list, std::string_view item,
                           std::string_view delimiter, std::size_t max_length) {
  // The reference form always passes a host, so the length check applies whenever max_length is
  // non-zero.
  add_to_list(&host, list, item, delimiter, max_length);
}

void subAddToDelimitedList(std::string& list, std::string_view item, std::string_view delimiter) {
  // A null host with max 0 skips the length check entirely.
  add_to_list(nullptr, list, item, delimiter, 0);
}

Status SplitTripleList(std::string_view list, std::vector<std::string>& a, std::vector<std::string>& b,
                       std::vector<std::string>& c, std::size_t start) {
  // The empty case returns before start is looked at, so even start 3 ends with one empty position
  // per array.
  if (list.empty()) {
    a.assign(1, {});
    b.assign(1, {});
    c.assign(1, {});
    return ok_status();
  }
  std::vector<std::string_view> items;
  for (std::size_t from = 0;;) {
    auto semi = list.find(';', from);
    // A length of npos takes the rest of the text. A trailing ';' therefore yields an empty last
    // item, which then fails the comma check.
    items.push_back(list.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from));
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  const std::size_t n = items.size();
  // Both start values give n+1 positions. With start 0 the last one stays empty; with start 1 the
  // first one does, e.g. '1,2,3' gives a = {'', '1'}.
  if (start <= 1) {
    a.assign(n + 1, {});
    b.assign(n + 1, {});
    c.assign(n + 1, {});
  } else {
    // resize keeps the existing positions below start+n. It shrinks the arrays when they held
    // more, and leaves empty gaps when start is past their end.
    a.resize(start + n);
    b.resize(start + n);
    c.resize(start + n);
  }
  for (std::size_t k = 0; k < n; ++k) {
    auto item = items[k];
    auto c1 = item.find(',');
    auto c2 = c1 == std::string_view::npos ? c1 : item.find(',', c1 + 1);
    // The arrays are sized before filling, and items are written in order, so items before the bad
    // one are already stored when this returns.
    if (c2 == std::string_view::npos)
      return Error(Errc::invalid_argument, "list item '" + std::string(item) + "' is not three values separated by commas");
    a[start + k] = item.substr(0, c1);
    b[start + k] = item.substr(c1 + 1, c2 - c1 - 1);
    // c takes everything after the second comma, so 'p,q,r,s' gives c = 'r,s'.
    c[start + k] = item.substr(c2 + 1);
  }
  return ok_status();
}

std::string fnTextBetween(std::string_view text, char open, char close) {
  // Two characters cannot hold both markers plus text between them, so '{}' gives "".
  if (CharCount(text) <= 2) return {};
  auto o = find_no_case(text, open, 0);
  if (o == std::string_view::npos) return {};
  auto e = find_no_case(text, close, o + 1);
  if (e == std::string_view::npos) return {};
  // For 'a{b}c}', o is 1 and the first close after it is at 3, so the result is 'b'. For '{}x', o
  // is 0 and e is 1, which gives an empty substring.
  return std::string(text.substr(o + 1, e - o - 1));
}

bool IsNameInList(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ascii_iequals(n, name); });
}

void FilterKeyAscii(int& key_code) {
  switch (key_code) {
    // These are the ASCII codes of comma, tab, line feed, carriage return, double quote, single
    // quote and semicolon; every other code, 0 included, is left unchanged.
    case 44: case 9: case 10: case 13: case 34: case 39: case 59:
      key_code = 0;
      break;
    default:
      break;
  }
}

}  // namespace vexra::core
