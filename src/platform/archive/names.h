// Which name an archive entry gets on disk. Entries may come from anyone who can send a
// mail, so a name is judged before anything is written.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::archive {

// The plain file name for a stored entry name, or Errc::refused with the reason.
// '/' and '\' both separate folders; folders are dropped ("a\b/c.pdf" -> "c.pdf").
// Refused: an empty name or one that ends in a separator (no file name); an absolute name
// (leading separator) or a drive letter ("C:..."); a ".." folder anywhere; a file name that
// is "." or a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with an extension or
// trailing dots/blanks, any case); a NUL character; a file name over 255 bytes.
Result<std::string> safe_file_name(std::string_view stored_name);

// Orders names as the original's file system listed them: ASCII letters compared as upper
// case (so "_" sorts after letters), other bytes by value.
int compare_names(std::string_view a, std::string_view b);

}  // namespace vexra::platform::archive
