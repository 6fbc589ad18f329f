// Conversion between spreadsheet formats by LibreOffice headless, for templates and
// outputs that are not .xlsx. Without LibreOffice, or without a runner to start it, every
// conversion fails with Errc::unsupported; .xlsx work never needs it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/proc/process.h"
#include "platform/result.h"
#include "platform/sheet/format.h"

namespace vexra::platform::sheet {

struct ConvertOptions {
  proc::Runner* runner = nullptr;             // starts LibreOffice (the Env's runner)
  std::filesystem::path soffice = "soffice";  // a path, or a name looked up on PATH
  std::chrono::milliseconds timeout{120000};  // LibreOffice is killed after this
};

bool converter_available(const ConvertOptions& options);
// Errc::unsupported saying why there is no converter and that it cannot `what` ("convert
// a.xls to .xlsx"); ok when there is one.
Status converter_ready(const ConvertOptions& options, const std::string& what);

// Converts input (of any format LibreOffice reads) into output in format `to`, atomically.
// Each run uses its own profile and output folders, removed afterwards.
// Errc::unsupported without LibreOffice, Errc::timeout when it overran, Errc::io when it
// produced no file (its messages are in the error).
Status convert(const std::filesystem::path& input, Format to, const std::filesystem::path& output,
               const ConvertOptions& options);

}  // namespace vexra::platform::sheet
