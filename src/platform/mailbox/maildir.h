// Maildir++ on disk, shared by the Maildir store and the Maildir outbox: the INBOX is the
// root's cur/ and new/, a folder is ".Name" beside them, and a mail is delivered by writing
// it into tmp/ and renaming it into new/ (or cur/).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::mailbox {

// Makes cur/, new/ and tmp/ under `dir` when missing.
Status maildir_ensure_layout(const std::filesystem::path& dir);

// The folder's directory under the Maildir root: the root itself for "INBOX" (any case),
// else root/"." + the name in IMAP UTF-7. The name must pass check_folder_name.
Result<std::filesystem::path> maildir_folder_dir(const std::filesystem::path& root, std::string_view folder);

// Makes the folder (with its maildirfolder marker) when missing.
Status maildir_ensure_folder(const std::filesystem::path& root, std::string_view folder);

// A new unique file name for a delivery: time, microseconds, pid, random part, host.
std::string maildir_unique_name();

// Writes `data` into dir/tmp, synced, then renames it into dir/new (seen=false) or into
// dir/cur with the Seen flag. Returns the delivered file's path.

Result<std::filesystem::path> maildir_deliver(const std::filesystem::path& dir, std::string_view data,
                                      bool seen = false);

// Delivers `data` into dir/new under `name` (a bare unique name, no flags) unless a mail of
// that name is already in new/ or cur/: a mail sent again after a cut-short run is kept once.
// Returns the path of the mail of that name.
Result<std::filesystem::path> maildir_deliver_once(const std::filesystem::path& dir, std::string_view data,
                                                   const std::string& name);

// Writes `data` into dir/tmp, synced, and links it into dir/new under `name` (a bare unique
// name, no flags), whose cur/, new/ and tmp/ must be there. Never takes the place of a file:
// Errc::duplicate when new/ holds `name` already. Returns the delivered file's path.
Result<std::filesystem::path> maildir_deliver_as(const std::filesystem::path& dir, std::string_view data,
                                                 const std::string& name);

// The unique part of a Maildir file name (before ":2,").
std::string maildir_unique_part(const std::string& file_name);

}  // namespace vexra::platform::mailbox
