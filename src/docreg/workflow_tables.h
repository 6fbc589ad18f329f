// The workflow tables of the document system: definitions (WORKFLOWS, WORKFLOWPATHS, read
// under KRVDB) and instances (WORKFLOWDOCS, WORKFLOWENTRIES, per database key), the records
// that carry their rows, the document key by which instances name their documents, and the
// readers. Instances are written by workflow_start.h and removed by workflow_remove.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::core {
class TableAccess;
}

namespace vexra::docreg {
struct Server;
}

namespace vexra::platform::db {
struct Rows;
}

namespace vexra::docreg {

struct WorkflowRecord {  // one WORKFLOWS row
  std::int32_t id = 0;   // carried, never filled
  std::string Name;      // set by the caller before dvReadWorkFlow
  std::string Description;
  std::string Prepath;   // path of a document not yet issued
  std::string Postpath;  // path of a change request on an issued document
  std::string Supervisor;
};

struct PathStateRecord {  // one WORKFLOWPATHS row
  std::int32_t id = 0;
  std::string Name;
  std::string StateName;
  std::int16_t StatePos = 0;
  std::string StateSignGroup;
  std::string Notify;
  bool AutoUpstate = false;
  std::int16_t PROMPTDAYS = 0;    // a reminder is due this many days before the state's deadline
  std::int16_t TIMESPANDAYS = 0;  // days after DateSubMit by which the state is due
};

struct WorkflowDocRecord {  // one WORKFLOWDOCS row
  std::string DocId, Workflow, WorkPath, Type;  // Type: "ISN", "ECR", "ECN"
  bool Complete = false;
  bool Rejected = false;
  std::string Waiting, WorkflowState, ComApply, ComReject, Document, RedlineDoc;
  DateTime LastAction;
  std::string Unused;  // carried, never saved
  std::string SubMit;
  DateTime DateSubMit;
  std::string LinkDoc;
  bool VexraEnabled = false;
  std::string WORKPATHPOS;
};

// What the list readers return, one element per row in the reader's order.
struct PathState {
  std::string StateName;
  std::int16_t StatePos = 0;
  std::string StateSignGroup;
  std::string Notify;
  bool AutoUpstate = false;
};

struct WorkflowEntry {
  std::int16_t Position = 0;
  std::string StateName, SignBy;
  std::string SignDate;  // "dd/mm/yyyy", with " hh:nn:ss" when the time is not midnight
  std::string Comment, Signed;
};

struct DocWorkflow {
  std::string DocId, WorkflowState, Waiting;
  bool Complete = false;
  std::optional<DateTime> LastAction;
  std::string Type;
};

struct WorkflowHeader {
  std::string Description, Prepath, Postpath, Supervisor;
};

struct ChangeNote {
  std::string DocId, ComApply;
};

// The record's source key: DBSOURCE cleaned, "MAIN" when empty.
std::string DocumentSource(const DocumentRecord& record);
// "DWGNO,SHEETNO,source", each part cleaned.
std::string DocumentKey(const DocumentRecord& record);
// Whether a Document value (one key, or several joined by ";") holds `key` as a whole key,
// compared without regard to case.
bool DocumentListHolds(std::string_view document, std::string_view key);

// The DocIds of the document's instances (of `type`; "ALL" or "" for every type, exact
// case), ascending, appended to `ids` with ";".
Status ListDocWorkflowIds(const core::DbContext& dbs, const DocumentRecord& record,
                          const std::string& type, std::string& ids);

// The "ECN" instance that names the document by its TMPOS in the place of its number;
// nullopt without a TMPOS or a match.
Result<std::optional<ChangeNote>> FindChangeNote(const core::DbContext& dbs, const DocumentRecord& record);

// The WORKFLOWS row of `name`, values trimmed; nullopt for an empty name or no row.
Result<std::optional<WorkflowHeader>> LoadWorkflowHeader(const core::DbContext& dbs,
                                                         const std::string& name);

// The states of a path in ascending StatePos; empty when the path has none. A Null
// StatePos or AutoUpstate is an error.
Result<std::vector<PathState>> LoadPathStates(const core::DbContext& dbs, const std::string& path);

// The sign-off entries of an instance in ascending Position, from WORKFLOWENTRIES of `key`
// (an empty key becomes "MAIN", written back).
Result<std::vector<WorkflowEntry>> LoadDocEntries(const core::DbContext& dbs, const std::string& doc_id,
                                                  std::string& key);

// The instances that name the document, ascending DocId; empty when none.
Result<std::vector<DocWorkflow>> ListDocWorkflowDocs(const core::DbContext& dbs,
                                                     const DocumentRecord& record);

// One workflow by record.Name (values untrimmed). A failing field is logged and keeps its
// value; found is false when the row cannot be read at all.
bool dvReadWorkFlow(Server& server, WorkflowRecord& record);
// One state of a path, the same way.
bool dvReadWorkFlowPathState(Server& server, const std::string& path,
                             const std::string& state, PathStateRecord& record);

// --- shared with the writers and the removal ---

// The rows of a WORKFLOWDOCS access whose Document holds `key` as a whole key, by DocId:
// candidates through the key index (workflow_doc_keys.h), then the exact test. `condition`
// (with its own params) narrows further.
Result<platform::db::Rows> SelectRowsNamingDocument(core::TableAccess& table, const std::string& key,
                                                    const std::string& condition = "",
                                                    const std::vector<platform::db::Value>& params = {});

}  // namespace vexra::docreg
