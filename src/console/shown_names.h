// File and folder names as the operator is shown them, and back to the names on disk. A name
// on disk need not be UTF-8 (copies off old Windows shares carry windows-1252 bytes): it is
// shown read as windows-1252 (platform::text::utf8_or_legacy), and a path given back as it was
// shown is mapped to the bytes on disk by matching what each name there shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::console {

// The path with each of its names as shown.
std::string shown_path(const std::filesystem::path& on_disk);

// The path on disk that was shown as `shown`, lexically normalised (no "." and no "..", no
// trailing separator but the root's). Each name is the entry of its folder that shows as it;
// a name that matches no entry, and all below it, stay as given (a file not made yet).
// Errc::refused when two entries of one folder show alike, so that the one meant is unknown.
Result<std::filesystem::path> path_on_disk(std::string_view shown);

}  // namespace vexra::console
