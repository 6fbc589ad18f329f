/*
 * Builds the START job table once, as a function-local static, and looks jobs up by START value
 * without regard to case. Each entry turns a Server into a JobOutcome. Mailbox checks map an
 * unreachable check to unreachable, and logged_job wrappers always report done. FullCheck chains
 * the configuration gate, the full mailbox check, the task list and the reminders. run_job clears
 * the run's reach flag before the job, so that a reach failure noted while the job runs overrides
 * what it returned.
 */
#include "app/jobs.h"

#include "app/assembly.h"
#include "app/server.h"
#include "mail/config_check.h"
#include "mail/mailbox_check.h"
#include "platform/text/case.h"
#include "tasks/id_updates.h"
#include "tasks/reminders.h"
#include "tasks/task_list.h"

namespace vexra::app {

namespace {

// Only unreachable carries across; any other check outcome counts as done.
JobOutcome outcome_of(mail::CheckOutcome check) {
  return check == mail::CheckOutcome::unreachable ? JobOutcome::unreachable : JobOutcome::done;
}

// A job whose failures are all noted in the run state as they are logged.
template <class Fn>
std::function<JobOutcome(Server&)> logged_job(Fn fn) {
  return [fn](Server& s) {
    fn(s);
    return JobOutcome::done;
  };
}

}  // namespace

JobOutcome FullCheck(Server& server) {
  if (!mail::config_gate(server, true)) return JobOutcome::misconfigured;
  const mail::MailHandlers handlers = mail_handlers(server);
  // The outcome comes from the mailbox check alone. Through run_job, a reach failure noted by the
  // steps after it still turns the result to unreachable.
  const JobOutcome check = outcome_of(mail::subCheckMailBox(server, "", handlers));
  tasks::PerformVexraTask(server, handlers);
  tasks::CHECKCHASING(server);
  return check;
}

const std::vector<Job>& job_table() {
  static const std::vector<Job> jobs = {
      {"CHECKSUBS", [](Server& s) { return outcome_of(mail::subCheckMailBox(s, "SUBMISSION", mail_handlers(s))); }},
      {"CHECKALL", FullCheck},
      {"CHECKTRACKING", [](Server& s) { return outcome_of(mail::subCheckMailBox(s, "TRACKING", mail_handlers(s))); }},
      {"CHECKCHASE", logged_job([](Server& s) { tasks::CHECKCHASING(s); })},
      {"CHECKTASK", logged_job([](Server& s) { tasks::PerformVexraTask(s, mail_handlers(s)); })},
      {"UPDATEID", logged_job([](Server& s) {
         // Only a failure to save fnUpdateID's result is logged here; the result itself is passed
         // on unchanged.
         const int result = tasks::fnUpdateID(s, "COMM-LINE", s.run.update_id_from, s.run.update_id_to);
         if (auto st = tasks::subSaveUpdateResult(s, result); !st.ok()) {
           core::log_failure(s, "subSaveUpdateResult", st.error());
         }
       })},
  };
  return jobs;
}

const Job* find_job(const std::string& start_value) {
  for (const auto& job : job_table()) {
    // A linear scan in table order; null tells the caller the value names no job.
    if (platform::text::iequals(job.start_value, start_value)) return &job;
  }
  return nullptr;
}

std::string job_names() {
  std::string out;
  // The separator is added before every name but the first, e.g. "CHECKSUBS, CHECKALL,
  // CHECKTRACKING, CHECKCHASE, CHECKTASK, UPDATEID".
  for (const auto& job : job_table()) out += (out.empty() ? "" : ", ") + job.start_value;
  return out;
}

JobOutcome run_job(Server& server, const Job& job) {
  // Start-up's own failures have ended the run already or are not the job's.
  server.run.reach_failed = false;
  const JobOutcome outcome = job.run(server);
  return server.run.reach_failed ? JobOutcome::unreachable : outcome;
}

}  // namespace vexra::app
