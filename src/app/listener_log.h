// Lines from the listeners' own threads (a handler that threw): the status log is written on
// the work thread alone, so they are handed to it and written at its next pump or when idle.
#pragma once

#include <string>

namespace vexra::app {

struct Server;
class WorkThread;

// Logs "<where>:<what>" as an error line on the work thread. Without a running work thread
// the line is lost: nothing else may write the log.
void log_from_listener(WorkThread& work, Server& server, const std::string& where, const std::string& what);

}  // namespace vexra::app
