// A folder a run is about to write into, looked at before it writes anything: whether a
// folder can stand there at all, and which part of it the run makes, so that a run that fails
// part way can take that part away again.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vexra::tools {

// Refuses a path that is, or lies under, something other than a folder, where no folder can
// be made: Errc::invalid_argument, "PATH is a file, not a folder", naming the one in the way.
Status check_folder_path(const std::filesystem::path& path);

// The topmost folder of `path` that does not exist yet (path itself or one above it): what
// making path makes, and removing it takes away again. Empty when path exists.
std::filesystem::path first_missing_folder(const std::filesystem::path& path);

// Removes what a run made at `path`, with all it holds; nothing there is no failure.
Status remove_made(const std::filesystem::path& path);

}  // namespace vexra::tools
