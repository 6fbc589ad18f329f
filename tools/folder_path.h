// A folder a run is about to write into, looked at before it writes anything: whether a
// folder can stand there at all.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vexra::tools {

// `path` or the nearest folder above it that exists (as an entry of any kind, a link not
// followed); empty when none of them does, as for a relative path in a missing folder.
std::filesystem::path nearest_existing(const std::filesystem::path& path);

// Refuses a path that is, or lies under, something other than a folder, where no folder can
// be made: Errc::invalid_argument, "PATH is a file, not a folder", naming the one in the way.
Status check_folder_path(const std::filesystem::path& path);

}  // namespace vexra::tools
