// Reading a call's JSON arguments: a missing or wrongly typed field is an
// Errc::invalid_argument that names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/api.h"

namespace vexra::console {

Result<std::string> text_arg(const Json& args, const char* name);
Result<std::int64_t> whole_arg(const Json& args, const char* name);
// Absent or null: nullopt.
Result<std::optional<std::int64_t>> optional_whole_arg(const Json& args, const char* name);
Result<std::vector<std::string>> texts_arg(const Json& args, const char* name);

// One row of the settings grid as the page shows it.
Json setting_row(int row, const std::string& label, const char* type, const std::string& value);

}  // namespace vexra::console
