// Names that come from mail and become names on disk or on a mail server.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::mailbox {

// `s` as valid UTF-8: invalid bytes become U+FFFD.
std::string valid_utf8(std::string_view s);

// A received attachment name as valid UTF-8 without control characters (C0, DEL, C1): a
// decoded line break must not split a log line nor stop the name matching its list entry.
std::string attachment_name(std::string_view received);

// Longest file name (in bytes) that saving an attachment writes.
inline constexpr size_t kMaxFileNameBytes = 200;

// A received attachment name made safe as one file name inside a chosen folder: only the part
// after the last '/' or '\' is kept, control characters are dropped, runs of dots collapse
// to one, leading dots and trailing dots and blanks go, invalid UTF-8 is repaired and the
// name is cut to kMaxFileNameBytes keeping its extension. Never empty: "attachment" stands
// in for a name with nothing left.
std::string safe_file_name(std::string_view received);

// Checks a mail folder name given by a caller: not empty, at most 200 bytes, valid UTF-8,
// no control characters, no '/' or '\', no '*' or '%' (IMAP wildcards), and not starting
// with '.'.
Status check_folder_name(std::string_view name);

// IMAP's modified UTF-7 form of a UTF-8 mailbox name (RFC 3501 5.1.3); also the on-disk
// spelling of Maildir++ folder names, so that both stores name folders alike.
std::string to_imap_utf7(std::string_view utf8);

}  // namespace vexra::platform::mailbox
