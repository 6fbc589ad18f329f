// Schema files: one file per schema name in a schema folder, "<name>.schema", listing the
// names of the fields a request of that schema carries.
//
//   # LKPPHouseholder1_0: a planning registration
//   SubID
//   RefNum
//
// UTF-8 text, one field name per line; blank lines and lines starting with '#' are skipped,
// blanks around a name are dropped. A name is 1 to 64 characters without control characters
// and is not repeated (compared without regard to case). A schema name is 1 to 100 ASCII
// letters, digits, '_' and '-', so that it names one file of the folder and nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::platform::gateway {

inline constexpr std::string_view kSchemaExtension = ".schema";

bool valid_schema_name(std::string_view name);

// The field names of a schema file's text. Errors (Errc::parse): no field, a bad or repeated
// name.
Result<std::vector<std::string>> parse_schema(std::string_view text);

// The request a schema file of the folder gives: ready with its fields, or not made with
// Request::kSchemaNotFound (no such file) or Request::kInvalidSchema (a bad schema name, or
// a file that does not parse). `why` says what was wrong, for the log.
Request request_from_schema_file(const std::filesystem::path& folder, const std::string& name, std::string* why = nullptr);

// The schema names the folder holds, sorted; none when it cannot be read.
std::vector<std::string> schema_names_in(const std::filesystem::path& folder);

}  // namespace vexra::platform::gateway
