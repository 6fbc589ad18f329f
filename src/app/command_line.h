// What a command line may hold: options [NAME=value] with a known NAME, written in any case,
// separated by blanks. A scheduled run whose command line holds a typo must end at once, not
// fall back to the manual start (which waits for an operator until the scheduler kills it).
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::app {

// The command line with each option's name in capitals (values as written), for the option
// reader, which compares names exactly. Errc::invalid_argument naming the first text that is
// not an option (a word, an unknown name, an option without its "]") and listing the options.
Result<std::string> check_command_line(const std::string& command_line);

}  // namespace vexra::app
