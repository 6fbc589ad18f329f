// Whole-file writes that never leave a half-written file: temporary file in the same folder,
// flushed, then renamed over the target.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace vexra::core {

Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

}  // namespace vexra::core
