/*
 * Answers --help and --version before the normal run starts. answer_information_request scans the
 * arguments, and the first one that asks for help or the version writes its text to the given
 * stream and yields exit status 0. write_help builds the usage text and takes the list of jobs
 * from job_names().
 */
#include "app/usage.h"

#include <string_view>

#include "app/jobs.h"

namespace vexra::app {

namespace {

void write_help(std::ostream& out) {
  // The exit statuses listed here repeat those of ExitCode in startup.h, so a change to either
  // needs the other.
  out << "usage: vexra [START=JOB] [END=AUTO] [KEY=value]...\n"
         "Vexra Server " VEXRA_VERSION
         ": takes in planning and building-control e-submissions from a mailbox, files their\n"
         "documents into the document register and keeps people informed by mail.\n"
         "\n"
         "Jobs (START, any case): "
      << job_names()
      << ".\n"
         "Without START the program starts in manual mode, which needs the console.\n"
         "Other options: [END=AUTO] [DATASET=name] [UPDATEIDFROM=id] [UPDATEIDTO=id] [TESTING=TRUE]\n"
         "  [VERBOSE=TRUE] [UNIQUE=FALSE] [SINGLEPROFILE=TRUE] [LOGFILES=FALSE]\n"
         "Option names may be written in any case; anything else on the command line ends the\n"
         "run with status 1.\n"
         "\n"
         "Environment: RUDDISK, the folder of RUDPATW<RUDNUM>.CFG and VEXRA.INI (default\n"
         "~/.config/vexra); RUDNUM, the suffix of the configuration file's name.\n"
         "\n"
         "Exit status:\n"
         "  0  the job did its work (failures of single mails are logged, not fatal)\n"
         "  1  a fatal configuration, database or start-up failure\n"
         "  2  another instance is running\n"
         "  3  the manual sign-in was cancelled or could not be given\n"
         "  4  the job ran but could not reach a mailbox, a database or the mail server it needed\n"
         "Errors are written to standard error and to the daily log in the server folder.\n"
         "See \"Installing for a council\" in the README.\n";
}

}  // namespace

std::optional<int> answer_information_request(int argc, char** argv, std::ostream& out) {
  // The scan starts at argv[1], so the program name is never taken as a request, and the first
  // match wins: `vexra --version --help` prints only the version.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      write_help(out);
      return 0;
    }
    if (a == "--version") {
      out << "vexra " VEXRA_VERSION "\n";
      return 0;
    }
  }
  // No argument asked for help or the version, so nothing was written and the caller goes on with
  // the run.
  return std::nullopt;
}

}  // namespace vexra::app
