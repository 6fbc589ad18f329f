// Document history: the revision history (HISTORY) and the development history (DEVHISTORY)
// of register documents. The server only moves them to the archive database when a document
// is archived; the write routines serve those moves.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

struct HistoryItem {
  std::string number, sheet, rev_from, rev_to, date, by, reason, workflow_id;
};

struct DevHistoryItem {
  std::string number, sheet, rev_from, date, time, by, reason;
};

// One HISTORY row of `key` per number, sheet and revision-to: a found row gets the date, by,
// reason and workflow id and keeps its revision-from. Failures are shown ("AddHistoryItem")
// and returned.
Status AddHistoryItem(const core::DbContext& dbs, const std::string& key, const HistoryItem& item);

// One DEVHISTORY row of `key` per number, sheet and revision-from, values trimmed; an existing
// row (looked for with the trimmed key) is left unchanged. Failures are shown and returned.
Status AddDevHistoryItem(const core::DbContext& dbs, const std::string& key, const DevHistoryItem& item);

// Move the document's HISTORY / DEVHISTORY rows from the system database to the archive in
// one transaction: on any failure (shown, and returned) the live rows all stay and the
// archive is as it was.
Status HistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet);
Status DevHistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

}  // namespace vexra::docreg
