// The one mode of the files the server stores: read and write for everyone, less the process
// umask, as a file created without a mode of its own would get. Copies and temporary files
// (mkstemp makes them private) are given it before they take their name, so a document reads
// the same to staff whichever way it reached the store.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vexra::platform::files {

// 0666 less the process umask, read afresh each call.
std::filesystem::perms usual_file_perms();

// Gives the file `path` the usual mode; on a file system that refuses modes (EPERM, ENOTSUP)
// it keeps the one the mount gives.
Status give_usual_mode(const std::filesystem::path& path);

}  // namespace vexra::platform::files
