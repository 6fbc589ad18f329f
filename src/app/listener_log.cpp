#include "app/listener_log.h"

#include "app/server.h"
#include "core/status_log.h"

namespace vexra::app {

void log_from_listener(WorkThread& work, Server& server, const std::string& where, const std::string& what) {
  // A read is served at every pump and in every box: the line does not wait for the job.
  (void)work.request(EventKind::read, [&server, line = where + ":" + what] { core::log_error_line(server, line); });
}

}  // namespace vexra::app
