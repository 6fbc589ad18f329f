// The main window's start-up sequence (its load handler) and the process entry Main.
#pragma once

#include <string>
#include <vector>

namespace vexra::app {

struct Server;
class WorkThread;

// Exit statuses of a run.
enum ExitCode : int {
  kExitOk = 0,           // the job did its work (failures of single mails are logged, not fatal)
  kExitFatal = 1,        // fatal configuration, database or start-up failure
  kExitAlreadyRunning = 2,
  kExitSignInCancelled = 3,
  kExitUnreachable = 4,  // the job ran but could not reach a mailbox, a database or a mail server
};

// The load handler: configuration, server database, data set, sign-in, settings loaders,
// services, schema repair and the START job. Returns kExitOk (or kExitUnreachable after a job
// that could not reach what it needed) to go on running, or the exit status the run must end
// with.
int FormLoad(Server& server);

// Main with the command line already joined; returns the process exit status. The run goes
// on a work thread of its own (see WorkThread); this thread waits for it.
int Main(Server& server);
// The same on a given work thread (manual mode's host and console are built on it).
int Main(Server& server, WorkThread& work);

// argv[1..] joined with single blanks.
std::string join_command_line(int argc, char** argv);

}  // namespace vexra::app
