// Receipts (RECLOG) and mails to the submission website (WEBRECEIPT).
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/schema.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {

// Text appended to a RECLOG comment when the receipt mail did not go out.
inline constexpr const char* kNotSentMark = "NOT SENT: ";

// The condition that picks the RECLOG rows whose comment carries kNotSentMark, written out
// whole: the table's index over those rows alone answers only this very condition.
std::string unsent_receipts_condition();

// RECLOG's index over the receipts that did not go out, so that finding them does not read
// the whole log.
platform::db::IndexDef unsent_receipts_index();

struct ReceiptRecord {
  std::string SubRecID;
  std::string SubRecComment;
  platform::db::DateTime SubRecDate;
  std::string LGPRef;
  std::string RecTo;
  std::string RecEmail;
  std::string RecSubject;  // stored as its last 50 characters, trimmed
  std::string SUBID;
  std::string PPREF;        // not stored
  std::string BCID;         // not stored
  std::string LocAdd1, LocAdd2, LocAdd3, LocAdd4, LocPostcode;  // not stored
};

struct WebReceiptRecord {
  std::string WebRecID;
  platform::db::DateTime WebRecDate;
  std::string WebRecTo;
  std::string WebRecEmail;
  std::string WebRecSubject;
  std::string SUBID;
};

// Both write (or rewrite) the row of the record's ID; an empty ID is refused. A subject that
// does not fit its column is retried once as its last 49 characters. Failures are logged
// ("SaveReceiptLog:", "SaveWebReceiptLog:") and returned.
Status SaveReceiptLog(const core::DbContext& dbs, ReceiptRecord& record);
Status SaveWebReceiptLog(const core::DbContext& dbs, const WebReceiptRecord& record);

}  // namespace vexra::store
