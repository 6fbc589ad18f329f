// Starting the document system's workflow on a filed document, and the writers of instance
// rows (WORKFLOWDOCS) and sign-off entries (WORKFLOWENTRIES).
#pragma once

#include <cstdint>
#include <string>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "docreg/workflow_tables.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// The workflow a document starts: the first non-empty Workflow of its project (PROJECTBL),
// register (REGISTERS), drawing type (DRGTYPETBL), customer (CUSTOMERTBL); "" for none.
Result<std::string> FindDocWorkflow(const core::DbContext& dbs, const DocumentRecord& record);

struct WorkflowStart {
  bool started = false;  // false: no workflow applies to the document
  std::string DocId;
};

// Starts the document's workflow. Not ISSUED (any case): an "ISN" instance on the Prepath,
// waiting at its second state, state 0 signed "Complete" by the acting user with the comment
// "Electronic Submission by [FullFileName] {TMPOS}", the rest "Pending". ISSUED: an "ECR"
// instance on the Postpath with `change_request_comapply`, every entry "False" and unsigned.
// The DocId is the ISSUENO / CHANGEREQ number, after "<suffix>-" when a suffix is given.
// The path is checked (two states for an issue, one for a change request) before a number is
// drawn, and the instance and its entries are written in one transaction: an error means
// nothing was written.
Result<WorkflowStart> StartDocWorkflow(Server& server, const DocumentRecord& record,
                                       const std::string& change_request_comapply,
                                       const std::string& suffix);

// Adds or rewrites the instance row of doc.DocId under `key` ("" is "MAIN"): Waiting cleaned
// and followed by one blank, an empty WorkflowState written "Pending". A row already
// rejected stays rejected. VexraEnabled and WORKPATHPOS are not written.
Status WriteWorkflowDoc(const core::DbContext& dbs, const WorkflowDocRecord& doc, const std::string& key);

// The same for the server's own instances: every column, Waiting followed by one blank
// uncleaned; an empty WorkflowState becomes "Pending" in the caller's record too.
Status dvSaveWorkFlowDoc(const core::DbContext& dbs, WorkflowDocRecord& doc, const std::string& key);

struct EntryValues {
  std::string DocId, SignBy;
  std::int16_t Position = 0;
  DateTime SignDate;
  std::string Comment, Signed, StateName;
};

// Adds or rewrites the entry of (DocId, SignBy, Position) under `key` ("" is "MAIN").
Status WriteWorkflowEntry(const core::DbContext& dbs, const EntryValues& entry, const std::string& key);

}  // namespace vexra::docreg
