// Spreadsheet file formats: what a file really is (by its content, not its name, since the
// intake's blank copies carry a fixed extension) and which extension a filled document gets.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::sheet {

enum class Format { xlsx, xls, ods };

// ".xlsx", ".xls" or ".ods".
const char* extension_of(Format f);

// Reads a format name as settings hold it: with or without the dot, any case
// (".XLS", "xlsx", ".Ods"). Errc::unsupported for anything else.
Result<Format> parse_format(std::string_view name);

// The format of a file by its first bytes and, for zips, its parts. An encrypted
// (password-protected) OOXML workbook is refused with Errc::unsupported; a file that is no
// spreadsheet with Errc::parse; a missing file with Errc::not_found.
Result<Format> detect_format(const std::filesystem::path& path);

// The one answer to "which extension will the filled spreadsheet have": the output format
// when one is given (a template format setting such as ".XLS"), else the template's own
// format (detected once per run while the file stays the same). Always lower case with its
// dot. Every caller names the document from this.
Result<std::string> output_extension(const std::filesystem::path& template_path,
                                     std::string_view output_format);

}  // namespace vexra::platform::sheet
