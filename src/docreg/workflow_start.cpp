/*
 * Finds which workflow a document belongs to and writes workflow instances (WORKFLOWDOCS) and
 * their sign-off entries (WORKFLOWENTRIES). StartDocWorkflow is the main path: it picks the
 * workflow, loads its header and the pre- or post-issue path states, and draws a new DocId from a
 * counter. It then writes the instance and one entry per state inside StartWriter's transactions.
 * Every row writer goes through upsert, which updates when its WHERE finds a row and inserts
 * otherwise. doc_columns supplies the columns the two instance writers share.
 */
#include "docreg/workflow_start.h"

#include <optional>

#include "core/boxes.h"
#include "core/time_text.h"
#include "docreg/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/counters.h"
#include "docreg/register_write.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_iequals;
using platform::text::trim_blanks;

namespace db = platform::db;
using core::CleanStr;

namespace {

std::string eq(const char* column) { return db::quote_ident(column) + " = ?"; }

// The first row of `table` whose key column equals value: its trimmed Workflow.
Result<std::string> workflow_of(const core::DbContext& dbs, const char* table, const char* column,
                                const std::string& value) {
  // An empty value means this source is not set, so no query is made and the caller moves on to
  // the next source.
  if (value.empty()) return std::string();
  auto t = core::OpenDBTable(dbs, table, "KRVDB");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT " + db::quote_ident("Workflow") + " FROM " + t->quoted() +
                                     " WHERE " + eq(column),
                                 {value});
  if (!row) return row.error();
  // Both "no row" and an all-blank Workflow give "", which FindDocWorkflow reads as no workflow
  // from this source.
  return *row ? std::string(trim_blanks((*row)->text("Workflow"))) : std::string();
}

// Inserts the row, or updates the rows that `where` picks, inside its own (nested) transaction.
Status upsert(core::TableAccess& t, const std::string& where, const db::Params& where_params,
              std::vector<std::pair<std::string, db::Value>> columns) {
  auto tx = db::Transaction::begin(t.conn());
  if (!tx) return tx.error();
  // The existence check and the write that follows run in the same transaction.
  auto found = t.conn().query_one("SELECT 1 AS X FROM " + t.quoted() + " WHERE " + where, where_params);
  if (!found) return found.error();
  db::Params params;
  std::string sql;
  // Update path: the column values go into params first and where_params after them, matching the
  // order of ? in SET … WHERE; every row the WHERE picks is updated.
  if (*found) {
    std::string sets;
    for (auto& [name, value] : columns) {
      if (!sets.empty()) sets += ", ";
      sets += db::quote_ident(name) + " = ?";
      params.push_back(std::move(value));
    }
    params.insert(params.end(), where_params.begin(), where_params.end());
    sql = "UPDATE " + t.quoted() + " SET " + sets + " WHERE " + where;
  } else {
    std::string names, marks;
    for (auto& [name, value] : columns) {
      if (!names.empty()) { names += ", "; marks += ", "; }
      names += db::quote_ident(name);
      marks += "?";
      params.push_back(std::move(value));
    }
    sql = "INSERT INTO " + t.quoted() + " (" + names + ") VALUES (" + marks + ")";
  }
  auto r = t.conn().execute(sql, params);
  if (!r) return r.error();
  return tx->commit();
}

std::string normal_key(const std::string& key) { return key.empty() ? "MAIN" : key; }

// The columns both instance writers set, in their order.
std::vector<std::pair<std::string, db::Value>> doc_columns(const WorkflowDocRecord& d,
                                                           const std::string& waiting,
                                                           const std::string& state) {
  // Waiting is stored with one blank appended, e.g. "ENG" becomes "ENG ".
  return {{"DocId", d.DocId},         {"Workflow", d.Workflow},     {"WorkPath", d.WorkPath},
          {"Type", d.Type},           {"Complete", d.Complete},     {"Waiting", waiting + " "},
          {"WorkflowState", state},   {"ComApply", d.ComApply},     {"ComReject", d.ComReject},
          {"Document", d.Document},   {"RedlineDoc", d.RedlineDoc}, {"LastAction", d.LastAction},
          {"SubMit", d.SubMit},       {"DateSubMit", d.DateSubMit}, {"LinkDoc", d.LinkDoc}};
}

}  // namespace

// The first source with a non-empty Workflow wins, and a query error stops the search. E.g. a
// document with no project but a register that has a workflow gets the register's, even if its
// drawing type has one too.
Result<std::string> FindDocWorkflow(const core::DbContext& dbs, const DocumentRecord& r) {
  struct Source {
    const char* table;
    const char* column;
    std::string value;
  };
  // In the order of preference: project, register, drawing type, customer.
  const Source sources[] = {{"PROJECTBL", "Project", CleanStr(r.PROJECT)},
                            {"REGISTERS", "Register", CleanStr(r.DRAWINGREGISTER)},
                            {"DRGTYPETBL", "Drgtype", CleanStr(r.DRGTYPE)},
                            {"CUSTOMERTBL", "Customer", CleanStr(r.CUSTOMER)}};
  for (const auto& s : sources) {
    auto wf = workflow_of(dbs, s.table, s.column, s.value);
    if (!wf) return wf.error();
    if (!wf->empty()) return *wf;
  }
  return std::string();
}

Status WriteWorkflowDoc(const core::DbContext& dbs, const WorkflowDocRecord& doc, const std::string& key) {
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", normal_key(key));
  if (!t) return t.error();
  auto tx = db::Transaction::begin(t->conn());
  if (!tx) return tx.error();
  // The stored Rejected flag is read first to decide whether this write may set it.
  auto current = t->conn().query_one("SELECT " + db::quote_ident("Rejected") + " FROM " +
                                         t->quoted() + " WHERE " + eq("DocId"),
                                     {doc.DocId});
  if (!current) return current.error();
  // Waiting is cleaned here, while dvSaveWorkFlowDoc stores it as given. An empty state becomes
  // "Pending" only in the stored row, since `doc` is const.
  auto cols = doc_columns(doc, CleanStr(doc.Waiting),
                          doc.WorkflowState.empty() ? "Pending" : doc.WorkflowState);
  // A rejection is never undone here; a row whose flag is Null is left as it is too.
  bool set_rejected = !*current || (!(*current)->is_null("Rejected") && !(*current)->flag("Rejected"));
  if (set_rejected) cols.emplace_back("Rejected", doc.Rejected);
  // upsert opens its transaction inside this one, so the read of Rejected and the write commit
  // together.
  VEXRA_TRY(upsert(*t, eq("DocId"), {doc.DocId}, std::move(cols)));
  return tx->commit();
}

// Unlike WriteWorkflowDoc, this changes the caller's record (an empty state becomes "Pending"),
// always writes Rejected, and also writes VexraEnabled and WORKPATHPOS.
Status dvSaveWorkFlowDoc(const core::DbContext& dbs, WorkflowDocRecord& doc, const std::string& key) {
  if (doc.WorkflowState.empty()) doc.WorkflowState = "Pending";
  auto t = core::OpenDBTable(dbs, "WORKFLOWDOCS", key);
  if (!t) return t.error();
  auto cols = doc_columns(doc, doc.Waiting, doc.WorkflowState);
  cols.emplace_back("Rejected", doc.Rejected);
  cols.emplace_back("VexraEnabled", doc.VexraEnabled);
  cols.emplace_back("WORKPATHPOS", doc.WORKPATHPOS);
  Status st = upsert(*t, eq("DocId"), {doc.DocId}, std::move(cols));
  // A failure is shown in a box and also returned to the caller.
  if (!st.ok()) {
    core::show_box(dbs.host(), "dvSaveWorkFlowDoc:" + st.error().message, platform::ui::Icon::exclamation);
  }
  return st;
}

Status WriteWorkflowEntry(const core::DbContext& dbs, const EntryValues& e, const std::string& key) {
  auto t = core::OpenDBTable(dbs, "WORKFLOWENTRIES", normal_key(key));
  if (!t) return t.error();
  // An entry is identified by DocId, SignBy and Position together, so a second write for the same
  // signer and position updates it instead of adding one.
  return upsert(*t, eq("DocId") + " AND " + eq("SignBy") + " AND " + eq("Position"),
                {e.DocId, e.SignBy, e.Position},
                {{"DocId", e.DocId},
                 {"SignBy", e.SignBy},
                 {"Position", e.Position},
                 {"SignDate", e.SignDate},
                 {"Comment", fnClipToLength(e.Comment, 255)},
                 {"Signed", e.Signed},
                 {"StateName", e.StateName}});
}

namespace {

// The document's instance and entries, written together or not at all.
class StartWriter {
 public:
  // begin must succeed before commit is called, because commit uses docs_tx_ without checking it.
  StartWriter(Server& server, const std::string& source) : server_(server), source_(source) {}

  Status begin() {
    auto docs = core::OpenDBTable(server_, "WORKFLOWDOCS", source_);
    if (!docs) return docs.error();
    auto entries = core::OpenDBTable(server_, "WORKFLOWENTRIES", "MAIN");
    if (!entries) return entries.error();
    docs_.emplace(std::move(*docs));
    entries_.emplace(std::move(*entries));
    auto tx = db::Transaction::begin(docs_->conn(), db::TxKind::immediate);
    if (!tx) return tx.error();
    docs_tx_.emplace(std::move(*tx));
    // A second transaction is opened only when the entries table is on another connection, so each
    // connection has one transaction.
    if (&entries_->conn() != &docs_->conn()) {
      auto tx2 = db::Transaction::begin(entries_->conn(), db::TxKind::immediate);
      if (!tx2) return tx2.error();
      entries_tx_.emplace(std::move(*tx2));
    }
    return ok_status();
  }

  Status commit() {
    // The entries commit first, then the instance.
    if (entries_tx_) VEXRA_TRY(entries_tx_->commit());
    return docs_tx_->commit();
  }

 private:
  Server& server_;
  std::string source_;
  std::optional<core::TableAccess> docs_, entries_;
  std::optional<db::Transaction> docs_tx_, entries_tx_;
};

Result<std::string> draw_doc_id(Server& server, const char* counter, const std::string& suffix) {
  auto number = GetNumber(server, counter);
  if (!number) return number.error();
  // A suffix goes in front with a dash: suffix "X" and number "42" give "X-42".
  return suffix.empty() ? *number : suffix + "-" + *number;
}

}  // namespace

Result<WorkflowStart> StartDocWorkflow(Server& server, const DocumentRecord& record,
                                       const std::string& change_request_comapply,
                                       const std::string& suffix) {
  auto workflow = FindDocWorkflow(server, record);
  if (!workflow) return workflow.error();
  // With no workflow for the document nothing is written, and the default WorkflowStart is
  // returned.
  if (workflow->empty()) return WorkflowStart{};

  // The signed-in user is the one acting; when no one is signed in, the document's DRAWNBY acts
  // instead.
  const std::string acting = !CleanStr(server.docreg.CurrentUserName).empty()
                                 ? CleanStr(server.docreg.CurrentUserName)
                                 : CleanStr(record.DRAWNBY);
  const std::string key = DocumentKey(record);
  const std::string source = DocumentSource(record);
  // An issued document starts a change request (ECR) on the header's Postpath; any other starts an
  // issue (ISN) on its Prepath.
  const bool issued = ascii_iequals(CleanStr(record.ISSUE), "ISSUED");
  const DateTime now = core::local_datetime(server.now());

  auto header = LoadWorkflowHeader(server, *workflow);
  if (!header) return header.error();
  // A workflow with no header row is handled as a default-built header.
  WorkflowHeader h = header->value_or(WorkflowHeader{});
  const std::string& path = issued ? h.Postpath : h.Prepath;
  auto states = LoadPathStates(server, path);
  if (!states) return states.error();
  // Checked before a number is drawn, so a bad path spends none.
  if (issued && states->empty()) {
    std::string text = "The workflow path " + path + "\nhas no states. It is invalid";
    core::show_box(server.host, text, platform::ui::Icon::exclamation, core::Server::kProductName);
    return Error(Errc::invalid_argument, text);
  }
  // The issue path needs at least two states because state 0 is the submission, written already
  // signed, and state 1 is where the document then waits.
  if (!issued && states->size() < 2) {
    return Error(Errc::invalid_argument, "the workflow path '" + path + "' of workflow " + *workflow +
                                             " has fewer than two states");
  }

  std::string link_doc;
  // Only an issue looks up a change note, and it links that note's DocId as LinkDoc.
  if (!issued) {
    auto note = FindChangeNote(server, record);
    if (!note) return note.error();
    if (*note) link_doc = (*note)->DocId;
  }

  // Issued documents draw their DocId from the CHANGEREQ counter, others from ISSUENO; the number
  // is drawn before any row is written.
  auto doc_id = draw_doc_id(server, issued ? "CHANGEREQ" : "ISSUENO", suffix);
  if (!doc_id) return doc_id.error();

  // From here on the writes run under the writer's transactions; an early return skips the commit.
  StartWriter writer(server, source);
  VEXRA_TRY(writer.begin());
  std::vector<PathState>& s = *states;
  WorkflowDocRecord doc;
  doc.DocId = *doc_id;
  doc.Workflow = *workflow;
  doc.WorkPath = path;
  doc.Document = key;
  doc.SubMit = acting;
  doc.DateSubMit = doc.LastAction = now;

  if (!issued) {
    doc.Type = "ISN";
    doc.Waiting = s[1].StateSignGroup;
    doc.WorkflowState = s[1].StateName;
    doc.ComApply = "Electronic Submission";
    doc.LinkDoc = link_doc;
    doc.VexraEnabled = true;
    // WORKPATHPOS is the workflow followed by the position, e.g. workflow "DESIGN" gives
    // "DESIGN{1}".
    doc.WORKPATHPOS = *workflow + "{1}";
    VEXRA_TRY(dvSaveWorkFlowDoc(server, doc, source));
    // State 0's group is set to the signed-in name as it stands. Any empty group, that one
    // included when no one is signed in, then falls back to the acting user.
    s[0].StateSignGroup = server.docreg.CurrentUserName;
    for (auto& state : s) {
      if (state.StateSignGroup.empty()) state.StateSignGroup = acting;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
      EntryValues e{doc.DocId, s[i].StateSignGroup, s[i].StatePos, DateTime::empty_date(), "",
                    "Pending", s[i].StateName};
      // The first entry is the submission itself, signed "Complete" by the acting user at the
      // current time. The other entries stay "Pending" with an empty date.
      if (i == 0) {
        e.SignBy = acting;
        e.SignDate = now;
        e.Comment = "Electronic Submission by [" + std::string(trim_blanks(record.FullFileName)) + "] {" +
                    std::string(trim_blanks(record.TMPOS)) + "}";
        e.Signed = "Complete";
      }
      VEXRA_TRY(WriteWorkflowEntry(server, e, "MAIN"));
    }
  } else {
    // A change request waits on the submitter and starts at state 0. Its entries are marked
    // "False", and empty groups get no fallback.
    doc.Type = "ECR";
    doc.Waiting = acting;
    doc.WorkflowState = s[0].StateName;
    doc.ComApply = change_request_comapply;
    VEXRA_TRY(WriteWorkflowDoc(server, doc, source));
    // The signed-in name is trimmed here, while the issue branch stores it as it stands.
    s[0].StateSignGroup = trim_blanks(server.docreg.CurrentUserName);
    for (const auto& state : s) {
      VEXRA_TRY(WriteWorkflowEntry(server,
                                   {doc.DocId, state.StateSignGroup, state.StatePos,
                                    DateTime::empty_date(), "", "False", state.StateName},
                                   "MAIN"));
    }
  }
  // Reached only when every write succeeded; the result carries the started flag and the new
  // DocId.
  VEXRA_TRY(writer.commit());
  return WorkflowStart{true, doc.DocId};
}

}  // namespace vexra::docreg
