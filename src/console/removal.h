// Taking one submission out of the system from the console: deleting it, or archiving its
// register documents and deleting its log rows. The window lists the removal tasks for a Sub
// ID and a mode, none ticked; the ticked ones run from the last row to the first, so the
// result mail goes while the submission log still exists and that log row goes last. Each
// task reports its own outcome. Also the report's building-control registration (BC-REG).
#pragma once

#include <string>
#include <vector>

#include "console/api.h"
#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::core {
struct Server;
}
namespace vexra::mail {
struct Server;
}
namespace vexra::tasks {
struct Server;
}

namespace vexra::console {

inline constexpr const char* kRemovalCaption = "Vexra Server Submission Removal";

struct RemovalTask {
  std::string caption;
  std::string code;
};

// The window's rows for mode "ARCHIVE" or "DELETE", in table order. The result mail (TELLLGP)
// tells the applicant the submission was deleted, so it is listed in mode "DELETE" only.
std::vector<RemovalTask> removal_tasks(const std::string& mode);

struct TaskOutcome {
  std::string code, caption;
  bool ok = false;
  std::string error;  // the failure's text when not ok
};

// Runs the tasks whose codes are given, in the reverse order of the window's rows; a code of
// no row of the mode is invalid_argument and nothing runs. A task's failure is logged under
// its code and the next task runs.
Result<std::vector<TaskOutcome>> run_removal(Server& server, const std::string& mode, const std::string& sub_id,
                                             const std::vector<std::string>& codes);

// One task by its code (exact case); any other code does nothing.
Status subPerformRemovalTask(Server& server, const std::string& mode, const std::string& code,
                             const std::string& sub_id);

// The tasks.
Status subDeleteSubLog(const core::DbContext& dbs, const std::string& sub_id);
Status subDeleteAttachLog(const core::DbContext& dbs, const std::string& sub_id);
Status subDeleteWebRecLog(const core::DbContext& dbs, const std::string& sub_id);
Status subDeleteTrackLog(const core::DbContext& dbs, const std::string& sub_id);
Status subDeleteTrackResponseLog(const core::DbContext& dbs, const std::string& sub_id);
Status subDeleteChaseLog(const core::DbContext& dbs, const std::string& sub_id);
// The submission's manual tasks with their documents (TASKDOC), in one transaction.
Status subDeleteSubTasks(const core::DbContext& dbs, const std::string& sub_id);
// Every register document that carries the Sub ID in the DvSubIDField column: deleted with
// everything but its HISTORY rows, or archived; the submission document, when issued, is
// archived in both modes. A document that fails is named in the error and the others still go.
Status subDeleteDvAttachments(mail::Server& server, const std::string& sub_id);
Status subArchiveDvAttachments(mail::Server& server, const std::string& sub_id);
Status subDeleteWorkflowDoc(const core::DbContext& dbs, const std::string& sub_id);
// The submission document (<Sub ID>/A, sheet 01, MAIN): deleted in mode "DELETE" unless it
// is issued, archived otherwise. A submission without one is not a failure.
Status subRemoveOriginalDoc(mail::Server& server, const std::string& sub_id, const std::string& mode);
// The result mail "DELETED" of the submission.
Status subTellLGP(mail::Server& server, const std::string& sub_id);

// Registers the submission in the building-control system through the gateway; asks first
// when it already has a reference. On success the website is told. The new reference, or ""
// when nothing was registered (the person declined, or no Sub ID).
Result<std::string> bc_register(Server& server, const std::string& sub_id, const std::string& bc_ref);

// "removal.tasks" {subId, mode}, "removal.run" {subId, mode, codes}, "removal.bcregister"
// {subId, bcRef}.
void register_removal_calls(ApiTable& table);

}  // namespace vexra::console
