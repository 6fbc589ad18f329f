// The columns of the tracking table (TRACKINGCOLUMNS) and the start-up upkeep of the
// submission log's Planning Portal reference column.
#pragma once

#include <string>

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct TrackingColumnRecord {
  int Position = 0;  // 0-based load position, not COLUMNNO
  std::string Heading;
  std::string Field;  // STATENAME, STATEDATE, STATEBY, STATECOMMENTS or STATESTATUS
  int Width = 0;      // percent of the table width
};

// Appends the rows of TRACKINGCOLUMNS in COLUMNNO order to server.store.TrackingColumns.
// A failure shows "Error reading Tracking Coumns" with its description; a failed value keeps
// its empty form and the load goes on; a failed query ends the load.
void subLoadTrackingColumns(Server& server);

// Makes sure SUBMISSIONLOG has PPREF (text of 30); a column neither there nor added is
// logged as "Failed to add PPREF to Table SUBMISSIONLOG". When a lock or a database out of
// reach keeps the check from telling, the same line is logged and sublog_ppref_unchecked
// set, so that the intake checks again before it logs a submission.
void subCheckSubLogPPRef(Server& server);

}  // namespace vexra::store
