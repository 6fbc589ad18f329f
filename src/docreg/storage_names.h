// Storage names of filed documents ("stem_sheet_rev", no folder, no extension) and small
// routines on document numbers, names and paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/status_log.h"
#include "platform/result.h"

namespace vexra::docreg {

// The document number less as many characters as the revision has and, unless
// keep_separator, one trailing "-", "/", "_", "\", ".", "," or "+". A revision longer than
// the number is invalid_argument.
Result<std::string> StripSuffix(std::string_view number, std::string_view revision,
                                bool keep_separator);

// The storage name of a document the intake files: the trimmed base, or the number less its
// revision; sheet cleaned and given two digits when it is a number; revision trimmed. Only
// ASCII letters, digits, "-", "_" and blanks are kept in every part (anything else becomes
// "-"), and each part is capped, so no name can leave its storage folder.
Result<std::string> MakeFileNo(std::string_view base, std::string_view number,
                               std::string_view sheet, std::string_view revision);

// The storage name of an archived document (its own rule: the number cut by the revision
// length only when longer than two characters, "\", "." and "/" made "-"). Unless
// skip_check, the name is tested against the files of `folder` (any extension, ignoring
// case); when taken, "-2", "-3", ... is added until the name is free, and that is logged.
Result<std::string> GetNewFileNo(const core::LogContext& ctx, std::string_view base,
                                 std::string_view number, std::string_view sheet,
                                 std::string_view revision, bool skip_check,
                                 const std::filesystem::path& folder);

// A sheet with the number format "00": "1" gives "01", "123" stays, "A" stays, "" stays.
std::string FormatSheet(std::string_view sheet);

// The text before the last "."; "" when there is none.
std::string StripExtension(std::string_view text);
// The text after the last "/" into `name`; a path without "/" leaves `name` alone.
void FileNameOfPath(std::string_view path, std::string& name);

}  // namespace vexra::docreg
