// Deleting a register document with what hangs on it, and archiving one: moving it from the
// live register (MAIN) into the archive database with its files, links, histories, parts list
// and part. Both run only when the operator removes a submission in the console.
#pragma once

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

// Deletes the chosen parts of the document of number, sheet and key (normalised as the
// register read does and written back). A document not in the register is left alone, files
// too: false. The rows go in one transaction and the files last, before it commits: a
// failure leaves the rows as they were.
Result<bool> DeleteDocument(Server& server, const std::string& number, const std::string& sheet, std::string& key,
                            const DeleteChoices& choices);

// Moves the document `record` (as read from MAIN) into the archive: the record becomes
// "ARCHIVED" under the key "ARCH" with its files under <CentralPath>/OLDIDG, its folder
// links, parts list, histories and tree groups follow, and the live row goes. All of it is one
// transaction, and the files move only once the archive row is written: any failure leaves
// the document whole in MAIN (files put back) and is returned. False, with nothing changed,
// for a record already archived; `record` is the archived record on success.
Result<bool> ArchiveDocument(Server& server, DocumentRecord& record, bool skip_name_check);

}  // namespace vexra::docreg
