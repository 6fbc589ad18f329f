// A failed write into a folder as an Error that tells a full disk (Errc::no_space) and a folder
// that may not be written (Errc::unwritable) from other input/output failures, and names the
// folder, so that the log says what to clear or mend. Both are passing faults.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/result.h"

namespace vexra {

// `what` says what was being done; `err` is the errno of the failed call; the folder named
// is `folder`, or the nearest one above it that exists.
Error write_error(std::string_view what, const std::filesystem::path& folder, int err);
Error write_error(std::string_view what, const std::filesystem::path& folder, std::error_code ec);

}  // namespace vexra
