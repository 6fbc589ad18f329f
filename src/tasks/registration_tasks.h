// The SYNC and BC-SYNC tasks: back-office registrations asked for through the task list and
// carried out by the gateway (TasksState::registration). Only called while it is on.
#pragma once

#include <string>

#include "tasks/task_list.h"

namespace vexra::tasks {

struct Server;

// Registers the task's planning application: the Planning Portal file of the Sub ID's
// proposal document is registered under the drawing type of the task's document, whose
// DvBcIDField then takes the unique ID; its TASKDOC row goes. True when the ID was stored.
// Each reason for stopping is logged; the line SUBID ":PP Sync Complete" closes every call.
bool fnSyncPPApplication(Server& server, const TaskRecord& task);

// The building-control registration of a Sub ID: true with the reference in bc_id when the
// gateway gave one.
bool fnRegisterBCApp(Server& server, const std::string& sub_id, std::string& bc_id);

// A BC-SYNC task: registers the Sub ID, stores the reference with the submission, tells the
// requester (TaskSubType) by internal message and the website by mail. True on success;
// a failure also tells the requester, and the row stays.
bool sync_building_control(Server& server, const TaskRecord& task);

}  // namespace vexra::tasks
