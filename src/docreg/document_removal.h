// Deleting a register document with what hangs on it, and archiving one: moving it from the
// live register (MAIN) into the archive database with its files, links, histories, parts list
// and part. Both run only when the operator removes a submission in the console.
#pragma once

#include <optional>
#include <string>

#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// What DeleteDocument removes besides nothing.
struct DeleteChoices {
  bool row = false;           // the register row
  bool history = false;       // HISTORY rows
  bool distribution = false;  // DISTRIBUTION rows
  bool dev_history = false;   // DEVHISTORY rows
  bool part = false;          // the PARTS row of its PARTNO (only with PartsEnabled)
  bool parts_list = false;    // its PARTSLISTBL rows
  bool folder_links = false;  // folder and child links (system database)
  bool files = false;         // every stored file of its name, any extension

  static DeleteChoices all() { return {true, true, true, true, true, true, true, true}; }
};

// Both routines keep a record of the removal on disk (removal_journal.h) from before the first
// file is touched until the removal is whole. A run killed part-way leaves the document, once
// the next start has run FinishRemovals, whole where it was, whole in the archive, or deleted.
// Without a parts database (an edition that has none) the parts steps are left out.

// Deletes the chosen parts of the document of number, sheet and key (normalised as the
// register read does and written back). A document not in the register is left alone, files
// too: false. The rows go in one transaction; the files only once it has committed. A failure
// before any database committed leaves the document as it was and is returned; from the
// first commit on, the deletion is finished (by the next start when it cannot be now).
Result<bool> DeleteDocument(Server& server, const std::string& number, const std::string& sheet, std::string& key,
                            const DeleteChoices& choices);

// Moves the document `record` (as read from MAIN) into the archive: the record becomes
// "ARCHIVED" under the key "ARCH" with its files under <CentralPath>/OLDIDG, its folder
// links, parts list, histories and tree groups follow, and the live row goes. The files are
// copied first, the rows move in one transaction, and the originals go once it has committed:
// a failure before the archive database committed leaves the document whole in MAIN (copies
// removed) and is returned. Parts lists the archive has no PARTSLISTBL for stay in the parts
// database, and the log says so. False, with nothing changed, for a record already
// archived; `record` is the archived record on success.
Result<bool> ArchiveDocument(Server& server, DocumentRecord& record, bool skip_name_check);

struct SettledRemovals {
  int settled = 0;              // removals finished, or archives undone
  std::optional<Error> failed;  // those left for the next start, named
};

// Start-up: every removal an earlier run left unfinished is completed (a deletion; an archive
// the archive database holds) or undone (an archive it does not), and its record goes.
SettledRemovals FinishRemovals(Server& server);

}  // namespace vexra::docreg
