// Whole-file writes that never leave a half-written file: a temporary file beside the target,
// flushed to disk unless a working copy, then renamed over the target.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::files {

// Whether a saved file must reach the disk before it takes its name. A working copy that is
// made again after a crash need not wait for the disk.
enum class Sync { durable, working_copy };

// Calls write(tmp) with a fresh temporary path beside dest, flushes the file it wrote (unless
// a working copy) and renames it onto dest, keeping the mode of the file replaced (else
// the usual mode, file_mode.h). The temporary file is removed when anything fails.
Status write_atomically(const std::filesystem::path& dest,
                        const std::function<Status(const std::filesystem::path& tmp)>& write,
                        Sync sync = Sync::durable);

// The same for a file whose whole content is given.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                         Sync sync = Sync::durable);

}  // namespace vexra::platform::files
