// A process runner for tests of callers: records the commands and answers from a queue.
#pragma once

#include <vector>

#include "platform/proc/process.h"

namespace vexra::testing {

// Nothing is started; an empty queue answers exit 0.
class ScriptedRunner : public platform::proc::Runner {
 public:
  Result<platform::proc::ExitStatus> run(const platform::proc::Command& cmd) override;

  std::vector<platform::proc::Command> commands;
  std::vector<Result<platform::proc::ExitStatus>> results;  // consumed front first
};

}  // namespace vexra::testing
