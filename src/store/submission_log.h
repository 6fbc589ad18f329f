// The submission log: one SUBMISSIONLOG row per Sub ID.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/schema.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct SubmissionRecord {
  std::string SubID;
  std::string MailFrom;
  std::string MailAddress;
  std::string AgentEmail;  // memory only
  std::string AgentName;   // memory only
  std::string MailSubject;
  platform::db::DateTime MailDate;
  std::string MailText;
  std::string LGPRef;
  std::string ReceiptRef;
  int NUMDOCS = 0;  // 16-bit
  bool SubApproved = false;
  bool SubComplete = false;
  std::string BCREF;
  std::string PPREF;
  std::string LocAdd1, LocAdd2, LocAdd3, LocAdd4;  // memory only
  std::string LocPostcode;                          // memory only

  // Set by LoadSubLog when every stored column was read. A record that was not fully loaded
  // never overwrites stored references (ReceiptRef, BCREF, PPREF) with empty texts.
  bool fully_loaded = false;
};

// SUBMISSIONLOG's index for finding a submission by a subject tag ("{...}") that its
// MAILSUBJECT holds. On SQLite a pair table (platform/db/key_table.h) of every tag inside a
// subject: from each "{" to the first "}" after it, which is how a tag is cut from a mail's
// subject, so a tag is inside a subject exactly when it is one of these. On PostgreSQL a
// trigram index (pg_trgm) on UPPER(MAILSUBJECT), which answers the LIKE itself; optional,
// since the extension may not be offered.
platform::db::IndexDef subject_tag_index();

// Writes the record's row (added when new). With an empty MailAddress the agent's address
// and name are stored instead. An old table's DVREFERENCE is renamed to BCREF first.
// Failures are logged ("subSaveSubLog:") and returned. An empty SubID is refused.
Status subSaveSubLog(const core::DbContext& dbs, const SubmissionRecord& record);

// Renames an older table's DVREFERENCE to BCREF, for readers that list the table themselves.
void upgrade_bcref_column(const core::DbContext& dbs);

// Reads the row of sub_id (when bc_ref is empty) or of bc_ref into `record` and sets the other
// key. No row: record unchanged, the other key from the record as passed, and the result is
// Errc::not_found (not logged). Other failures are logged ("LoadSubLog:") and returned.
Status LoadSubLog(Server& server, std::string& sub_id, SubmissionRecord& record, std::string& bc_ref);

}  // namespace vexra::store
