// ID updates: the back office replaces the building-control ID a submission is known by
// (SUBMISSIONLOG.BCREF, APPNO of the submission table, the register column DvBcIDField).
// The request comes from the gateway (kind 3) or from the command line ([START=UPDATEID]).
// Both roads refuse, before writing anything, an empty new ID and one longer than a column it
// goes into (BCREF, APPNO, DvBcIDField): cut in one column and whole in another, the ID would
// no longer find the submission.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/gateway/request.h"
#include "platform/result.h"
#include "tasks/reply_updates.h"

namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

// Serves a request of the gateway: kind 3 is an ID update ("SubID" the old building-control
// ID, "APPNO" the new one, both trimmed); any other kind answers 3. The update changes
// everything or nothing: the submission table's APPNO (its row added when missing), every
// register document (with the register columns the field map gives the request's other
// fields) and BCREF move to the new ID in one transaction, and afterwards the unissued
// spreadsheet is refreshed. Answer: -1 done; 8 the old ID is known to no submission (looked
// up before the new ID is judged); 1 a refused new ID, no documents, or a failure (nothing written then).
int DataWrite(Server& server, int kind, const platform::gateway::Request& request);

// The ID update of the command line. `origin` ("LINKRA" or "COMM-LINE") picks the first log
// line. Looks the old ID up in SUBMISSIONLOG, sets APPNO of the submission's rows in the
// submission table (subUpdateSubTableID), writes both IDs into every document of the
// submission (subUpdateDocIDs), and stores the new BCREF also when the submission has no
// documents. Result: -1 done; 1 no documents (BCREF moved all the same), a refused new ID
// (nothing written), or a failure, which leaves what was written before it: BCREF is written
// last, so the same update run again still finds the submission. 8: the old ID is known to no
// submission, nothing written. The IDs are trimmed.
int fnUpdateID(Server& server, const std::string& origin, const std::string& old_id, const std::string& new_id);

// Sets APPNO of the Sub ID's rows in the submission table (VEXRASUBTABLE); adds no row. A
// failure (no table, a value APPNO cannot take, the write) is recorded in the error log
// ("subUpdateSubTableID") and passed over.
void subUpdateSubTableID(Server& server, const std::string& sub_id, const std::string& new_id);

// Writes the Sub ID and the new ID into one register document (columns DvSubIDField and
// DvBcIDField) and saves it; never touches its file. A document not found is logged and left.
// Errors: the read or the save failing.
Status subUpdateDocIDs(Server& server, const DocRef& doc, const std::string& sub_id, const std::string& new_id);

// Writes UpdateResult.txt in the local folder: the code (a blank before one that is not
// negative) and a blank, then the time "dd/mm/yy hh:nn:ss"; CR LF after each.
Status subSaveUpdateResult(const core::DbContext& dbs, int result);

}  // namespace vexra::tasks
