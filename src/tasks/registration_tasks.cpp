/*
 * Carries out the two registration tasks. The planning sync reads the submission log, the task
 * document, the application document and the proposal document, hands the proposal file to the
 * registration gateway, and stores the returned ID on the application. The building-control sync
 * asks the gateway for a reference, stores it in the submission log and tells the requester.
 * PlanningSync sends every stopping reason through stop or failed, so each one is logged, and run
 * wraps sync in a start line and a completion line.
 */
#include "tasks/registration_tasks.h"

#include "platform/text/case.h"
#include "core/file_routines.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "docreg/counters.h"
#include "docreg/document_values.h"
#include "docreg/internal_mail.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "mail/lookups.h"
#include "mail/receipts.h"
#include "mail/error_log.h"
#include "store/submission_log.h"
#include "tasks/server.h"
#include "tasks/stored_file.h"

namespace vexra::tasks {

namespace {

// The document type looked up by Sub ID to find the Planning Portal proposal file.
constexpr const char* kProposalType = "DVPlanningPortalProposal1_1";
// Prefix for the message of any Error a call returns, used by failed and fnRegisterBCApp.
constexpr const char* kTaskWhere = "PerformVexraTask:Error in PerformVexraTask ";

// Kept apart within the 30 characters an internal message's subject keeps.
constexpr const char* kRegisteredSubject = "BC Registration - Success";
constexpr const char* kNotRegisteredSubject = "BC Registration - Failure";

class PlanningSync {
 public:
  // task_ is kept as a reference, so the TaskRecord must outlive the object; the temporary built
  // in fnSyncPPApplication meets this.
  PlanningSync(Server& server, const TaskRecord& task) : server_(server), task_(task) {}

  bool run() {
    core::log_line(server_, "PP Sync Request for " + task_.SUBID + " from " + task_.TaskSubType);
    // Every path through sync returns here, so the completion line is logged whatever the outcome.
    const bool done = sync();
    core::log_line(server_, task_.SUBID + ":PP Sync Complete");
    return done;
  }

 private:
  bool sync() {
    store::SubmissionRecord record;
    std::string id = task_.SUBID, no_bc;
    (void)store::LoadSubLog(server_, id, record, no_bc);  // logs failures other than none found
    // The sync goes on only with a non-blank PPREF, whether or not the load above succeeded.
    if (platform::text::trim_blanks(record.PPREF).empty()) return stop("Couldnt find PP Reference for Sub " + task_.SUBID);

    auto task_doc = ReadTaskDoc(server_, task_.TASKID);
    if (!task_doc) return failed(task_doc.error());
    // An absent task document and one with an empty DWGNO are both invalid tasks.
    if (!*task_doc || (*task_doc)->DWGNO.empty()) return stop("Invalid PP Task " + task_.SUBID);
    TaskDoc td = **task_doc;

    docreg::DocumentRecord application;
    std::string key = td.DBSOURCE;
    auto found = docreg::ReadRdb(server_, td.DWGNO, td.SHEETNO, key, application);
    if (!found) return failed(found.error());
    if (!*found) return stop("Unable to find PP Application in Docvane");

    auto proposal_entry = mail::FindDocEntryByField(server_, task_.SUBID, server_.store.general.DvSubIDField,
                                                    kProposalType, "");
    if (!proposal_entry) return failed(proposal_entry.error());
    docreg::DocumentRecord proposal;
    std::string main_key = "MAIN";
    bool have_proposal = false;
    if (proposal_entry->found()) {
      auto read = docreg::ReadRdb(server_, proposal_entry->DWGNO, proposal_entry->SHEETNO, main_key, proposal);
      if (!read) return failed(read.error());
      have_proposal = *read;
    }
    // Both "no proposal entry" and "entry found but its row unreadable" end here.
    if (!have_proposal) return stop("Unable to find Planning XML File in Docvane");
    const std::string named = platform::text::trimmed(proposal.FullFileName);
    // An empty name stays empty, so the existence check below fails without a lookup.
    const std::string file = named.empty() ? named : stored_file(named).string();  // older rows: any case
    if (file.empty() || !core::fnFileExists(file)) {
      core::log_line(server_, task_.SUBID + ":Planning Portal XML File Missing");
      return false;
    }

    // An empty ID means nothing was registered; this function logs nothing more for that case.
    auto unique_id = server_.tasks.registration->register_planning(server_, file, application.DRGTYPE);
    if (!unique_id) return failed(unique_id.error());
    if (unique_id->empty()) return false;

    core::log_line(server_, "Updating Document Values");
    // Only the in-memory record changes here; the save below makes it last.
    docreg::SetDocValue(server_, application, server_.store.general.DvBcIDField, *unique_id, application, false);
    std::string number = application.DWGNO, sheet = application.SHEETNO, note;
    if (!docreg::fnSaveDoc(server_, number, sheet, "OLD", key, application, note)) {
      return stop("the planning ID " + *unique_id + " could not be stored with " + td.DWGNO + ": " + note);
    }
    // The task document row is deleted only after the ID has been saved, so a failed save leaves
    // it in place.
    if (Status st = DeleteTaskDoc(server_, task_.TASKID, td.DWGNO, td.SHEETNO); !st.ok()) return failed(st.error());
    return true;
  }

  bool stop(const std::string& reason) {
    core::log_error_line(server_, reason);
    return false;
  }
  // Wraps a returned Error with kTaskWhere, then logs it like any other stop.
  bool failed(const Error& e) { return stop(kTaskWhere + e.message); }

  Server& server_;
  const TaskRecord& task_;
};

// The notice to the requester; a failure to post it is logged and changes nothing else.
void notify_requester(const core::DbContext& dbs, const std::string& mail_id, const std::string& requester,
                      const std::string& subject, const std::string& message) {
  if (mail_id.empty()) return;  // no number could be drawn (logged by GetNumber)
  docreg::InternalMessage msg;
  msg.id = mail_id;
  msg.to = requester;
  msg.from = "Vexra Server";
  msg.urgency = "Normal";
  msg.time_sent = dbs.env.now();
  msg.subject = subject;
  msg.message = message;
  auto posted = docreg::PostInternalMail(dbs, msg);
  if (!posted) core::log_failure(dbs, "PerformVexraTask", posted.error());
}

}  // namespace

// One PlanningSync is built and run per task.
bool fnSyncPPApplication(Server& server, const TaskRecord& task) { return PlanningSync(server, task).run(); }

bool fnRegisterBCApp(Server& server, const std::string& sub_id, std::string& bc_id) {
  auto ref = server.tasks.registration->register_building_control(server, sub_id);
  if (!ref) {
    core::log_error_line(server, kTaskWhere + ref.error().message);
    return false;
  }
  // A reference that is blank after trimming counts as no registration.
  bc_id = platform::text::trimmed(*ref);
  return !bc_id.empty();
}

bool sync_building_control(Server& server, const TaskRecord& task) {
  store::SubmissionRecord record;
  std::string id = task.SUBID, no_bc;
  // known is true only when the submission log loaded. The reference is stored and the website is
  // told only then, but the requester is told in either case.
  const bool known = store::LoadSubLog(server, id, record, no_bc).ok();
  core::log_line(server, "BC Sync for " + task.SUBID + " from " + task.TaskSubType);
  // The mail number is drawn before the gateway call so that both outcomes can notify. A failed
  // draw becomes "" through value_or, and notify_requester then skips the post.
  auto mail_id = docreg::GetNumber(server, "MAILREF");
  core::log_line(server, "About to carry out Linkra call " + task.SUBID);

  std::string bc_id;
  if (!fnRegisterBCApp(server, task.SUBID, bc_id)) {
    // The check's outcome is written to the error log on both the failure path and the success
    // path.
    mail::subLogError(server, "BC-SYNC", "BC-Sync Check Failed", server.now(), "", "None");
    core::log_line(server, "Sync failed - Notifying requester of BC-Ref by Dv Mail");
    notify_requester(server, mail_id.value_or(""), task.TaskSubType, kNotRegisteredSubject,
                     "Your request to register " + task.SUBID +
                         "\r\nFailed. You will have to look at Vexra's log to find out why ");
    return false;
  }
  mail::subLogError(server, "BC-SYNC", "BC-Sync Check Complete", server.now(), "", "None");
  core::log_line(server, "Linkra returned a BC-Ref of " + bc_id);
  if (known) {
    record.BCREF = bc_id;
    (void)store::subSaveSubLog(server, record);  // logs its own failure
  }
  core::log_line(server, "Notifying requester of BC-Ref by Dv Mail");
  notify_requester(server, mail_id.value_or(""), task.TaskSubType, kRegisteredSubject,
                   "Your request to register " + task.SUBID + "\r\nhas been processed. It has been given a Bc-Ref of " +
                       bc_id);
  if (known) mail::SendWebsiteConfirmation(server, record, {"StatusID=3", "BC_ID=" + bc_id}, nullptr);
  return true;
}

}  // namespace vexra::tasks
