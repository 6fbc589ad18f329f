// Small text and list routines shared by the whole system. Texts are UTF-8; "characters"
// below are code points, and case-insensitive comparisons fold ASCII letters only.
// None keeps state; none logs. Lengths have no 16-bit limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/ui/host.h"

namespace vexra::core {

// The text trimmed of spaces (the space character only) at both ends, or "" when it holds
// a NUL anywhere (a field read from a file or record that carries one is unusable).
std::string CleanStr(std::string_view text);

// Splits a delimited list. The pieces are returned 0-based. The text stays one whole piece
// unless some piece before a delimiter is two or more characters long ('a;b;c' is one
// piece); an empty last piece is dropped. The delimiter is one character, matched without
// regard to case; any other delimiter leaves the text as the one piece.
std::vector<std::string> subSplitDelimited(std::string_view text, std::string_view delimiter);

// Appends item to list (with the delimiter between) unless the item is empty or already a
// piece of the list (case-insensitive). With max_length > 0 an addition that would make the
// list max_length characters or more (delimiter not counted) is refused with the box
// "Addition will make entry too long" and the list is left alone.
void subAddToDelimitedList(platform::ui::Host& host, std::string& list, std::string_view item,
                           std::string_view delimiter, std::size_t max_length);
// The same without a maximum length: nothing is refused, so no box is needed.
void subAddToDelimitedList(std::string& list, std::string_view item, std::string_view delimiter);

// Splits 'a,b,c;d,e,f' into three parallel arrays. start 0 or 1 makes the arrays new with
// positions 0..n; start >= 2 resizes them to start+n keeping what they held. Item k (from 1)
// goes to position start+k-1: a gets the text before its first ",", b the text between the
// first and second, c the rest. An empty list leaves each array as one empty position. An
// item with fewer than two commas is invalid_argument; the items before it stay stored.
Status SplitTripleList(std::string_view list, std::vector<std::string>& a, std::vector<std::string>& b,
                       std::vector<std::string>& c, std::size_t start);

// The text between the first `open` and the next `close` after it (case-insensitive), or ""
// when either is missing or the text is two characters or shorter.
std::string fnTextBetween(std::string_view text, char open, char close);

// Whether name is in names, compared in upper case. An empty list answers false.
bool IsNameInList(const std::vector<std::string>& names, std::string_view name);

// Swallows (sets to 0) the key codes of , TAB LF CR " ' ; typed into a text box.
void FilterKeyAscii(int& key_code);

// The number of characters (code points) of a UTF-8 text.
std::size_t CharCount(std::string_view utf8);

}  // namespace vexra::core
