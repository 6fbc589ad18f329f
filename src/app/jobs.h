// The jobs a START value names. Each job registers itself under its START value; the start-up
// runs the one named. START values compare without regard to case, as the other options'
// values are read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexra::app {

struct Server;

// What a job tells the exit status.
enum class JobOutcome {
  done,         // the job did its work (failures of single mails are logged, not fatal)
  unreachable,  // the job ran but could not reach a mailbox, a database or a mail server
  misconfigured,  // the configuration check refused the job
};

struct Job {
  std::string start_value;  // e.g. "CHECKSUBS"
  std::function<JobOutcome(Server&)> run;
};

// Every job of the program, in the order they are listed to a person.
const std::vector<Job>& job_table();

// The job registered under start_value (compared without regard to case), or null.
const Job* find_job(const std::string& start_value);

// The START values, in table order, separated by ", ".
std::string job_names();

// Runs the job: its own outcome, or unreachable when a failure of reach was noted while it ran.
JobOutcome run_job(Server& server, const Job& job);

// The job CHECKALL: behind the configuration gate, the full mailbox check, then the task list
// and the workflow reminders.
JobOutcome FullCheck(Server& server);

}  // namespace vexra::app
