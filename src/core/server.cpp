/*
 * Builds the process-wide core context: it binds the platform Env and its host, snapshots the
 * process environment into a map, and records the path of the running program. getenv reads only
 * that snapshot, so a test can replace values in environment without touching the real process.
 */
#include "core/server.h"

#include <unistd.h>

extern char** environ;

namespace vexra::core {

Server::Server(platform::Env& e) : env(e), host(e.host()), environment(process_environment()) {
  std::error_code ec;
  // On failure the error_code is swallowed and program_file stays empty, so program_folder() is
  // then empty too.
  program_file = std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::string Server::getenv(const std::string& name) const {
  auto it = environment.find(name);
  // A missing name and a name set to an empty value both give "".
  return it == environment.end() ? std::string() : it->second;
}

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Entries without '=' are skipped, and the split is at the first '=', so "A=b=c" maps A to
    // "b=c".
    if (eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return out;
}

}  // namespace vexra::core
