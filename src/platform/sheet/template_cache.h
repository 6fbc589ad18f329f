// Spreadsheet templates read once per process. A template's format and its parsed workbook
// are kept per path and read again only when the file's size, modification time or inode
// changes; every caller gets a copy of its own to fill. Safe to call from several threads.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "platform/sheet/convert.h"
#include "platform/sheet/format.h"
#include "platform/sheet/workbook.h"

namespace vexra::platform::sheet {

// detect_format of a template file, kept.
Result<Format> template_format(const std::filesystem::path& path);

// Workbook::open of a template file, kept: a fresh copy of the parsed template (an .xls or
// .ods template is converted once, not per copy). Errors as Workbook::open's; none is kept.
Result<Workbook> open_template(const std::filesystem::path& path, const ConvertOptions& convert = {});

}  // namespace vexra::platform::sheet
