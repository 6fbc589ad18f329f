#include "app/jobs.h"

#include "app/pending.h"
#include "app/server.h"
#include "console/config_check.h"
#include "mail/mailbox_check.h"
#include "tasks/id_updates.h"
#include "tasks/reminders.h"
#include "tasks/task_list.h"

namespace vexra::app {

void FullCheck(Server& server) {
  if (!console::config_gate(server, true)) return;
  mail::subCheckMailBox(server, "");
  tasks::PerformVexraTask(server);
  tasks::CHECKCHASING(server);
}

const std::vector<Job>& job_table() {
  static const std::vector<Job> jobs = {
      {"CHECKSUBS", [](Server& s) { mail::subCheckMailBox(s, "SUBMISSION"); }},
      {"CHECKALL", FullCheck},
      {"CHECKTRACKING", [](Server& s) { mail::subCheckMailBox(s, "TRACKING"); }},
      {"CHECKCHASE", [](Server& s) { tasks::CHECKCHASING(s); }},
      {"CHECKTASK", [](Server& s) { tasks::PerformVexraTask(s); }},
      {"UPDATEID",
       [](Server& s) {
         const int result = tasks::fnUpdateID(s, "COMM-LINE", s.run.update_id_from, s.run.update_id_to);
         if (auto st = tasks::subSaveUpdateResult(s, result); !st.ok()) {
           core::log_failure(s, "subSaveUpdateResult", st.error());
         }
       }},
  };
  return jobs;
}

const Job* find_job(const std::string& start_value) {
  for (const auto& job : job_table()) {
    if (job.start_value == start_value) return &job;
  }
  return nullptr;
}

}  // namespace vexra::app
