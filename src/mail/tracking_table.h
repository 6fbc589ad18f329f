// The HTML table of a document's workflow states that a tracking reply (or a result
// document) carries in place of its TRACKTABLE token. The operator chooses the columns
// (TRACKINGCOLUMNS); each column shows one value of a workflow entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "platform/result.h"

#include "store/tracking_columns.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// One state entry of a document's workflow, as the register reads it (texts as stored).
struct WorkflowStateEntry {
  int Position = 0;
  std::string StateName;
  std::string SignBy;
  std::string SignDate;  // "YYYY-MM-DD[ hh:mm:ss]" or "dd/mm/yyyy[ ...]"; empty when unsigned
  std::string Comment;
  std::string Signed;
};

// The table: a heading row of the columns in order, then one row per entry. Cell values by
// the column's field (any case): STATENAME, STATEBY, STATEDATE (as dd/mm/yyyy; the empty
// date 01/01/1900 shows "..."), STATECOMMENTS, STATESTATUS; an empty value, or a field that
// is none of these, shows "...". Headings and values come from people, so they are
// HTML-escaped.
std::string CreateTrackingTableText(const std::vector<store::TrackingColumnRecord>& columns,
                                    const std::vector<WorkflowStateEntry>& entries);

// The same with the run's tracking columns.
std::string CreateTrackingTableText(Server& server, const std::vector<WorkflowStateEntry>& entries);

// The states of the first workflow instance on a register document (instances in DocId
// order), read from WORKFLOWENTRIES of `key`; nullopt inside when the document has none.
Result<std::optional<std::vector<WorkflowStateEntry>>> document_workflow_states(const core::DbContext& dbs,
                                                                               const docreg::DocumentRecord& doc,
                                                                               std::string key);

// A stored date text as dd/mm/yyyy; "" for an empty text; the text itself when it is no date.
std::string sign_date_text(const std::string& stored);

}  // namespace vexra::mail
