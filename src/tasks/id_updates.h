// ID updates: the back office replaces the building-control ID a submission is known by
// (SUBMISSIONLOG.BCREF, APPNO of the submission table, the register column DvBcIDField).
// The request comes from the gateway (kind 3) or from the command line ([START=UPDATEID]);
// both go through one procedure, which changes everything or nothing.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

// Serves a request of the gateway: kind 3 is an ID update ("SubID" the old building-control
// ID, "APPNO" the new one, both trimmed); any other kind answers 3.
int DataWrite(Server& server, int kind, const platform::gateway::Request& request);

// The ID update. `origin` is "LINKRA" or "COMM-LINE" (for the log). The request carries the
// old ID as "SubID" and the new one as "APPNO"; its other fields go to the register columns
// and spreadsheet names the field map gives them. Looks the old ID up in SUBMISSIONLOG, then
// moves the submission table's APPNO, every register document and BCREF to the new ID in one
// transaction, and afterwards refreshes the unissued spreadsheet. Result: -1 done; 8 the old
// ID is known to no submission; 3 an empty new ID, or one longer than a column it goes into
// (BCREF, APPNO, DvBcIDField); 1 no documents, or a failure (nothing written then). A
// document gone since the list was read is logged and passed over.
int fnUpdateID(Server& server, const std::string& origin, platform::gateway::Request request);
int fnUpdateID(Server& server, const std::string& origin, const std::string& old_id, const std::string& new_id);

// Writes UpdateResult.txt in the local folder: the code (a blank before one that is not
// negative) and a blank, then the time "dd/mm/yy hh:nn:ss"; CR LF after each.
Status subSaveUpdateResult(const core::DbContext& dbs, int result);

}  // namespace vexra::tasks
