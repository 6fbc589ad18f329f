// Command-line options of the form [KEY=value], anywhere in the command line.
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::core {

struct Server;

// The text between "[KEY=" (case-sensitive, first occurrence) and the next "]"; "" when the
// option is absent. An option whose "]" is missing (none follows, or another "[" comes first)
// is an error: its value would otherwise swallow the next option's text.
Result<std::string> get_run_value(const std::string& text, const std::string& key);

// get_run_value for the run's command line; an unclosed option is logged ("Error Finding
// Runvalue " + the command line) and reads as "".
std::string GetRunValue(Server& server, const std::string& key);

}  // namespace vexra::core
