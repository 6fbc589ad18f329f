// The state read of the console: what the server is doing, taken on the work thread (at its
// next pump, inside a box, or when idle) so that it never races the running job.
#pragma once

#include <cstddef>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/queued_host.h"
#include "app/work_thread.h"
#include "core/run_state.h"
#include "platform/result.h"

namespace vexra::core {
struct Server;
}

namespace vexra::app {

struct StateSnapshot {
  core::RunState run;
  std::map<int, std::string> status_cells;
  std::vector<std::pair<std::string, std::string>> verbose_rows;  // (time, message), newest first
  std::optional<QueuedHost::OpenBox> box;                         // what a person is asked now
  std::optional<std::string> job;                                 // the job running
  std::pair<int, int> progress{0, 0};                             // value of max
};

// Any thread: the snapshot with at most max_rows verbose rows. The server and host must
// outlive the reply.
std::future<Result<StateSnapshot>> read_state(WorkThread& work, const core::Server& server,
                                              const QueuedHost& host, std::size_t max_rows);

}  // namespace vexra::app
