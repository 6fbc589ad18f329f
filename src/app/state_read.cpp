#include "app/state_read.h"

#include <algorithm>

#include "core/server.h"

namespace vexra::app {

std::future<Result<StateSnapshot>> read_state(WorkThread& work, const core::Server& server,
                                              const QueuedHost& host, std::size_t max_rows) {
  return work.request(EventKind::read, [&work, &server, &host, max_rows] {
    StateSnapshot s;
    s.run = server.run;
    s.status_cells = host.status_cells();
    // The message cell holds the newest status line, as the main window's status bar did.
    if (!server.log.last_line.empty()) s.status_cells[1] = server.log.last_line;
    const auto& rows = server.log.verbose_rows;
    s.verbose_rows.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(max_rows, rows.size())));
    s.box = host.open_box();
    s.job = work.running_job();
    s.progress = host.progress();
    return s;
  });
}

}  // namespace vexra::app
