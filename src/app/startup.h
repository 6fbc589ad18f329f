// The main window's start-up sequence (its load handler) and the process entry Main.
#pragma once

#include <string>
#include <vector>

namespace vexra::app {

struct Server;

// Exit statuses of a run.
enum ExitCode : int {
  kExitOk = 0,           // the job ran (failures of single mails are logged, not fatal)
  kExitFatal = 1,        // fatal configuration, database or start-up failure
  kExitAlreadyRunning = 2,
  kExitSignInCancelled = 3,
};

// The load handler: configuration, server database, data set, sign-in, settings loaders,
// services, schema repair and the START job. Returns kExitOk to go on running, or the exit
// status the run must end with.
int FormLoad(Server& server);

// Main with the command line already joined; returns the process exit status. The run goes
// on a work thread of its own (see WorkThread); this thread waits for it.
int Main(Server& server);

// argv[1..] joined with single blanks.
std::string join_command_line(int argc, char** argv);

}  // namespace vexra::app
