// The attachment log ATTACHLOG: one row per attachment of every submission.
#pragma once

#include <string>
#include <vector>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::store {

// What the log takes of an e-submission attachment (the intake's attachment record).
struct AttachLogEntry {
  std::string SubID;
  std::string AttachID;    // record ID of kind ATTACH
  std::string AttachName;
  std::string AttachPath;
  std::string DWGNO;
  std::string SHEETNO;
  std::string REVD;
  std::string PROJECT;
};

// What the log takes of one item of a Planning Portal attachment set.
struct AttachSetItem {
  std::string AttachName;  // the item's record ID of kind ATTACH
  std::string FileName;
  bool Compressed = false;
  std::string ExpandedFile;
  std::string ExtractedFile;
  std::string Dwgno, ShtNo, Revd, Drgtype;
};

// Adds DOCTYPE (text of 50, empty texts allowed) to ATTACHLOG when it lacks it, so that the
// first attachments are not logged without their document type; run at start-up. Whether
// the column is there afterwards.
bool ensure_attach_log_doctype(const core::DbContext& dbs);

// Writes (or rewrites) the row of entry.AttachID with DOCTYPE "ATTACHMENT". A table without
// DOCTYPE is written without it (one error line). Failures are logged ("SaveAttachLog:").
Status SaveAttachLog(const core::DbContext& dbs, const AttachLogEntry& entry);

// One row per item (AttachPath: the expanded file of a compressed item, else the extracted
// one; DOCTYPE: the drawing type). DOCTYPE is added to the table when missing. Items without
// an ID are refused and logged; the others are still written.
Status SaveAttachLogbyClass(const core::DbContext& dbs, const std::string& sub_id, const std::string& project,
                            const std::vector<AttachSetItem>& items);

}  // namespace vexra::store
