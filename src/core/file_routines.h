// File and process routines shared by start-up, the logs, the document register and the
// intake. Paths are POSIX texts ("/" separates levels; no drive letters). Failures that the
// routines report in message boxes go through the ui host and are also returned, so the
// caller always learns of them. No 16-bit length limits.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/proc/process.h"
#include "platform/result.h"
#include "platform/ui/host.h"

namespace vexra::core {

// True when the path's metadata can be read (an empty file, a folder too). error, when
// given, is "" for a missing path, "Unable to access file:" + path when access is denied or
// the path is empty, else the system's description.
bool fnFileExists(const std::filesystem::path& path, std::string* error = nullptr);

// Looks pattern up ("*" and "?" wildcards in its last level only, matched without regard to
// case; hidden files and folders do not count). The character count of the first matching
// name, 0 when none matches or the folder cannot be listed.
std::size_t CheckFileExists(std::string_view pattern);

// The extension from the last "." (dot included); "" when there is none or a "/" follows it.
std::string fnGetFileExtension(std::string_view path);
// From the last "." to the end (it does not look at "/") and the dot's 0-based index. A path
// without a dot leaves both outputs alone; an empty path gives "" and leaves the index.
void SplitExtension(std::string_view path, std::string& extension, std::size_t& dot_index);
// At the last "/": folder with its trailing "/", and the name. No "/": outputs left alone.
void SplitFilePath(std::string_view path, std::string& folder, std::string& name);
// At the last "/": folder without it and the name, both upper-cased. No "/": left alone.
void SplitPathUpper(std::string_view path, std::string& folder, std::string& name);

// Makes every missing folder level of path (trimmed of spaces) that is followed by a "/":
// '/a/b/c.txt' makes '/a' and '/a/b', never 'c.txt'. A level that fails shows the box
// "Unable create path ..." and ends the routine with an io error.
Status MakePath(platform::ui::Host& host, std::string_view path);

// True only when the path existed, was neither a folder nor read-only (no owner write
// permission), and is gone afterwards. Never fails otherwise.
bool fnDeleteFile(const std::filesystem::path& path);

// Deletes every file named base + "." + any extension. The base name matches literally
// (case-insensitively; "*", "?" and "[" are plain characters). base "RUDDRAW" means
// local_folder/RUDDRAW. A read-only file is made writable first (Linux has no archive
// attribute, so every read-only file counts as plainly read-only; force changes nothing
// more). An empty, relative or ".."-holding base, or a folder that cannot be listed, shows
// the "Deleting Files" box and is returned; files that stay are returned as an io error.
Status DeleteFiles(platform::ui::Host& host, std::string_view base, bool force,
                   const std::filesystem::path& local_folder);

// Copies or moves every file named source + "." + extension to destination + the same
// extension (everything after the base name, so 'DOC1.tar.gz' keeps '.tar.gz'). source and
// destination are cleaned (CleanStr) in place. mode "CLEAR": copy then delete each source
// whose copy exists; "CLEAR2": delete each source whose target already exists, no copy;
// "REDLINES": copy all but those of extension `extension`; any other mode: copy only.
// Files of extension ".D_I" are never copied. A step denied by the system asks "The file is
// in use" (Retry/Cancel) a bounded number of times. Errors are shown and returned.
Status MoveFile(platform::ui::Host& host, std::string& source, std::string& destination,
                std::string_view mode, std::string_view extension,
                const std::filesystem::path& local_folder);

// Runs a command line (split by proc::split_command_line, never given to a shell) and waits
// for its end, pumping the host meanwhile. Start failures are returned; the exit code is not
// looked at.
Status RunAndWait(platform::ui::Host& host, platform::proc::Runner& runner, std::string_view command_line);

// Pumps the host until `seconds` have passed on the monotonic clock.
void WaitSeconds(platform::ui::Host& host, int seconds);

// The host name, or "" when it cannot be read.
std::string GetComputerNameStr();

}  // namespace vexra::core
