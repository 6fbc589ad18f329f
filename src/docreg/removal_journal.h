// The record of a document removal under way. A deletion or an archive changes several
// databases (one commit each with SQLite files) and the document's files; its record is on
// disk before the first file is copied or deleted and goes once the removal is whole, so
// that a run killed in between leaves the next start what it needs to finish or undo it.
// Records live in <server folder>/REMOVALS, one file each.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "docreg/document_removal.h"
#include "platform/result.h"

namespace vexra::docreg {

struct RemovalIntent {
  std::string action;  // "DELETE" or "ARCHIVE"
  std::string number, sheet;
  // A deletion: the document's key, what goes, the part row and the stored files' base.
  std::string key;
  DeleteChoices choices;
  std::string part_no;  // "" when no PARTS row goes
  std::string stored;   // "" when no files go
  // An archive: the files' base before and after, and what left the parts database.
  std::string from, to;
  bool lists_archived = false;  // the parts lists of every sheet of the number
  bool part_archived = false;   // the part whose number is the document number
};

// Writes the record (flushed to disk); its path.
Result<std::filesystem::path> write_intent(const core::DbContext& dbs, const RemovalIntent& intent);

// The records left by earlier runs, oldest first. Half-written ones (a run killed while
// writing) are removed: their removal never began.
Result<std::vector<std::filesystem::path>> pending_intents(const core::DbContext& dbs);

Result<RemovalIntent> read_intent(const std::filesystem::path& path);

// The removal is whole: its record goes.
Status clear_intent(const std::filesystem::path& path);

}  // namespace vexra::docreg
