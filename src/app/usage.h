// What the program says when asked with --help or --version: printed before anything else
// runs, so such a call reads no configuration and writes nothing.
#pragma once

#include <optional>
#include <ostream>

namespace vexra::app {

// When the command line asks for help (--help, -h) or the version (--version), writes the
// answer to `out` and returns the exit status (0); otherwise nullopt and nothing is written.
std::optional<int> answer_information_request(int argc, char** argv, std::ostream& out);

}  // namespace vexra::app
