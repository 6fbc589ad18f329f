// One attachment of an e-submission as the intake carries it from the mail to the register.
// The records of one mail form an array with positions 0 to n (n attachments); an
// attachment sits at its 1-based position in the mail, position 0 stays empty.
#pragma once

#include <string>
#include <vector>

#include "store/attach_log.h"

namespace vexra::intake {

struct AttachmentRecord {
  std::string SubID;
  std::string AttachID;    // record ID of kind ATTACH, drawn for every attachment
  std::string AttachName;  // the received name (upper case), or the prepared file's name
  std::string AttachPath;  // where the file is now: as saved, or its copy or extracted file
  std::string DWGNO;
  std::string SHEETNO;
  std::string REVD;
  std::string PROJECT;
  std::string TITLE;
  std::string OrigName;    // the name as received; for a cabinet possibly its expanded file's

  bool operator==(const AttachmentRecord&) const = default;
};

using AttachmentRecords = std::vector<AttachmentRecord>;

// The ATTACHLOG row of an attachment.
inline store::AttachLogEntry attach_log_entry(const AttachmentRecord& r) {
  return {r.SubID, r.AttachID, r.AttachName, r.AttachPath, r.DWGNO, r.SHEETNO, r.REVD, r.PROJECT};
}

}  // namespace vexra::intake
