// Finding a stored document's file the way Windows would have: the register's FILEDESC and
// EXT name it, but a file stored by an earlier version may carry the extension in another
// case (it kept the received extension's case and recorded it upper-cased).
#pragma once

#include <filesystem>

namespace vexra::tasks {

// The path itself when it exists, else the one file of its folder whose name equals its name
// without regard to ASCII case, else the path unchanged.
std::filesystem::path stored_file(const std::filesystem::path& path);

}  // namespace vexra::tasks
