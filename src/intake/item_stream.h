// The item stream of detail files and attachment lists: items separated by commas and line
// ends alike (a line end is only a separator, so the stream runs on across lines), blanks
// before an item skipped, a quoted item running to the next double quote (commas and line
// breaks included, anything after the closing quote up to the next separator dropped), two
// separators in a row or a blank line giving an empty item. Not RFC 4180: no doubled quotes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vexra::intake {

// A detail file or list larger than this is refused unread.
inline constexpr std::uintmax_t kMaxListFileBytes = 8u << 20;

// The items of the text, in order. Blanks and tabs at the end of an unquoted item are not
// part of it; a line end at the very end of the text starts no further item.
std::vector<std::string> split_items(std::string_view text);

// The file as UTF-8 text (read as UTF-8 when it is valid UTF-8 and `charset` keeps ASCII,
// else converted from `charset`; an unusable charset name means the legacy code page), without its first line when `drop_first_line` is set. What is left may
// hold no item at all. Errors: not_found, refused (too large), io.
Result<std::string> read_list_file(const std::filesystem::path& path, std::string_view charset,
                                   bool drop_first_line);

// The status line for a file whose only line was dropped as descriptions (`text` as
// read_list_file gave it, `setting` the setting that asked for the drop), naming the file so
// that a setting that does not fit the files is seen; "" when a line of values is left or
// nothing was dropped.
std::string descriptions_only_note(const std::filesystem::path& path, std::string_view text, bool drop_first_line,
                                   std::string_view setting);

}  // namespace vexra::intake
