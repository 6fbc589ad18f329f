/*
 * Records each command, then returns the front queued result, which may be an error, or a default
 * ExitStatus when the queue is empty.
 */
#include "testing/scripted_runner.h"

namespace vexra::testing {

using namespace platform::proc;

Result<ExitStatus> ScriptedRunner::run(const Command& cmd) {
  commands.push_back(cmd);
  if (results.empty()) return ExitStatus{};
  auto r = std::move(results.front());
  results.erase(results.begin());
  return r;
}

}  // namespace vexra::testing
