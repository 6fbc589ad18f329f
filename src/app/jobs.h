// The jobs a START value names. Each job registers itself under its START value; the start-up
// runs the one named (START values compare exactly, as the original did).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexra::app {

struct Server;

struct Job {
  std::string start_value;  // e.g. "CHECKSUBS"
  std::function<void(Server&)> run;
};

// Every job of the program, in the order they are listed to a person.
const std::vector<Job>& job_table();

// The job registered under start_value, or null.
const Job* find_job(const std::string& start_value);

// The job CHECKALL: behind the configuration gate, the full mailbox check, then the task list
// and the workflow reminders.
void FullCheck(Server& server);

}  // namespace vexra::app
