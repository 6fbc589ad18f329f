// Reading a whole outside file into memory, bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace vexra::platform::text {

// The file's bytes. Errors: Errc::not_found (no such file), Errc::refused (larger than
// max_bytes, checked before reading), Errc::io (not a regular file, or unreadable).
Result<std::string> read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace vexra::platform::text
