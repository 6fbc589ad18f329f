// Look-ups that turn a submission's key (the subject tag of a mail, or its Sub ID) into its
// Sub ID or into the register entry of one of its documents. Every value is bound, and the
// tag is matched literally: quotes, "%" and "_" in it are plain characters.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"
#include "store/submission_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// One register entry as the look-ups report it; every field trimmed, all empty when none.
struct DocEntry {
  std::string DWGNO, SHEETNO, DBSOURCE, DRGTYPE, EXT;
  bool found() const { return !DWGNO.empty(); }
};

// The register number of a submission's spreadsheet document: its Sub ID followed by "/A".
std::string submission_doc_number(const std::string& sub_id);

// The Sub ID of the submission whose logged subject holds the tag (without regard to ASCII
// case). With several, the latest by mail date wins (then the highest Sub ID). Empty when
// none matches or the tag is blank (a blank tag would match every submission). Failures are
// logged ("FindSubIDfromGUID:") and returned.
Result<std::string> FindSubIDfromGUID(const core::DbContext& dbs, const std::string& tag);

// The spreadsheet document of the record's Sub ID, on either road (KRVDB register): the
// entry whose DvSubIDField column holds the Sub ID and whose EXT is the submission template's
// spreadsheet extension, one numbered "<Sub ID>/A" or "<Sub ID>/<portal reference>/A" before
// any other. DWGNO, SHEETNO, DBSOURCE filled, or an empty entry when there is none or the
// Sub ID is blank. Failures (a template of no known format among them) are logged
// ("FindDVEntry:") and returned.
Result<DocEntry> FindDVEntry(Server& server, const store::SubmissionRecord& record);

// The first entry (by number, then sheet) of the MAIN register whose column `column` equals
// `value` and whose EXT is `extension` (without regard to case) or, with an empty extension,
// whose DRGTYPE is `drawing_type`. An empty entry when none. Not logged: a failure (a column
// the register lacks is Errc::missing_column) goes to the caller.
Result<DocEntry> FindDocEntryByField(const core::DbContext& dbs, const std::string& value, const std::string& column,
                                     const std::string& drawing_type, const std::string& extension);

// The DRGTYPE of the submission's spreadsheet document, on either road, found as FindDVEntry
// finds it. Empty when none. Failures (for example a template of no known format) go to the
// caller.
Result<std::string> FindSubDocEntry(Server& server, const std::string& sub_id);

}  // namespace vexra::mail
