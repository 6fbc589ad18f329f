/*
 * Finds [KEY=value] options in a command line. get_run_value reports an unclosed option as an
 * error, and GetRunValue turns that error into an error-log line and an empty value.
 */
#include "core/run_options.h"

#include "core/server.h"

namespace vexra::core {

Result<std::string> get_run_value(const std::string& text, const std::string& key) {
  if (text.empty()) return std::string();
  std::string pattern = "[" + key + "=";
  auto start = text.find(pattern);
  if (start == std::string::npos) return std::string();
  start += pattern.size();
  auto close = text.find(']', start);
  auto next_open = text.find('[', start);
  // In "[START=A [END=B]" the "[" of END comes before the only "]", so START is refused instead of
  // reading "A [END=B".
  if (close == std::string::npos || (next_open != std::string::npos && next_open < close)) {
    return Error(Errc::parse, "option [" + key + "= has no closing ]");
  }
  return text.substr(start, close - start);
}

std::string GetRunValue(Server& server, const std::string& key) {
  auto v = get_run_value(server.run.command_line, key);
  if (v.ok()) return *v;
  log_error_line(server, "Error Finding Runvalue " + server.run.command_line + " " + v.error().message,
                 true);
  return "";
}

}  // namespace vexra::core
