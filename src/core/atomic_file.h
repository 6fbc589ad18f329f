// Whole-file writes that never leave a half-written file: temporary file in the same folder,
// flushed, then renamed over the target.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace vexra::core {

// Whether the file must reach the disk before it takes its name: a copy made again from its
// template after a crash need not wait for the disk.
enum class Sync { durable, working_copy };

Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                         Sync sync = Sync::durable);

}  // namespace vexra::core
