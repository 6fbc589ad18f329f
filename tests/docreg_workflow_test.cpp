// Workflow definitions, the start of a document's workflow, its readers and its removal.
#include "core/schema_upkeep.h"
#include "core/time_text.h"
#include "docreg/workflow_remove.h"
#include "docreg/workflow_start.h"
#include "docreg/workflow_tables.h"
#include "docreg_site.h"

namespace vexra::docreg {
namespace {

namespace db = platform::db;

// Each test starts with workflow PLANWF, whose Prepath PRE has states at positions 10, 20 and 30
// and whose Postpath POST has two states. It also has project P1 bound to PLANWF, and counters
// IssueCount 0 and ChangeReqCount 40.
class Workflows : public testing::DocregSite {
 protected:
  void SetUp() override {
    DocregSite::SetUp();
    // The base SetUp skips the test when PostgreSQL is not configured; returning here keeps a
    // skipped test from writing fixture rows.
    if (IsSkipped()) return;
    // Start-up adds the sign-off comment column.
    ASSERT_TRUE(core::fnDoesFieldExist(server(), "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3));
    // These starting values fix the expected numbers: the issue road draws IssueCount 0→1 (DocId
    // "SUB42-1" with prefix SUB42), and the change road draws ChangeReqCount 40→41 (DocId "41").
    insert("KRVDB", "COUNTERTBL", {{"IssueCount", 0}, {"ChangeReqCount", 40}});
    insert("KRVDB", "WORKFLOWS", {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"},
                                  {"Supervisor", "boss"}});
    // Decided has an empty sign group; the first test expects such a state to be signed by the
    // acting user, "[REMOTE]".
    state("PRE", "Received", 10, "");
    state("PRE", "Checked", 20, "PLANNERS");
    state("PRE", "Decided", 30, "");
    state("POST", "Request", 1, "ANY");
    state("POST", "Approve", 2, "BOARD");
    insert("KRVDB", "PROJECTBL", {{"Project", "P1"}, {"WORKFLOW", "PLANWF"}});
    doc_.DWGNO = "SUB42/A";
    doc_.SHEETNO = "01";
    doc_.DBSOURCE = "MAIN";
    doc_.PROJECT = "P1";
    doc_.DRAWNBY = "[REMOTE]";
    doc_.FullFileName = "Jo Bloggs";
    doc_.TMPOS = "jo@example.org";
  }

  // Every state gets AutoUpstate false, PROMPTDAYS 2 and TIMESPANDAYS 14; DefinitionReaders relies
  // on the 14.
  void state(const std::string& path, const std::string& name, int pos, const std::string& group) {
    insert("KRVDB", "WORKFLOWPATHS", {{"NAME", path}, {"StateName", name}, {"StatePos", pos},
                                      {"StateSignGroup", group}, {"AutoUpstate", false},
                                      {"PROMPTDAYS", 2}, {"TIMESPANDAYS", 14}});
  }

  // COUNTERTBL holds the single row inserted in SetUp, so row 0 is the counter row.
  std::int64_t counter(const char* column) {
    return rows("KRVDB", "COUNTERTBL", "SELECT * FROM {T}")[0].integer(column);
  }
  size_t instances() { return rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}").size(); }

  DocumentRecord doc_;
};

// On the issue road the first state (position 10) is signed Complete at start, so the instance
// sits at Checked, waiting on its group PLANNERS.
TEST_P(Workflows, IssueRoadWritesTheInstanceAndOneEntryPerState) {
  auto started = StartDocWorkflow(server(), doc_, "", "SUB42");
  ASSERT_TRUE(started.ok()) << started.error().message;
  EXPECT_TRUE(started->started);
  EXPECT_EQ(started->DocId, "SUB42-1");

  auto inst = rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}");
  ASSERT_EQ(inst.size(), 1u);
  const db::Row& w = inst[0];
  EXPECT_EQ(w.text("DocId"), "SUB42-1");
  EXPECT_EQ(w.text("Workflow"), "PLANWF");
  EXPECT_EQ(w.text("WorkPath"), "PRE");
  EXPECT_EQ(w.text("Type"), "ISN");
  EXPECT_EQ(w.text("WorkflowState"), "Checked");
  // The stored Waiting keeps a trailing space; ListDocWorkflowDocs returns it trimmed (see below).
  EXPECT_EQ(w.text("Waiting"), "PLANNERS ");
  EXPECT_EQ(w.text("ComApply"), "Electronic Submission");
  // The document key is DWGNO,SHEETNO,DBSOURCE joined by commas.
  EXPECT_EQ(w.text("Document"), "SUB42/A,01,MAIN");
  EXPECT_EQ(w.text("SubMit"), "[REMOTE]");
  EXPECT_TRUE(w.flag("VexraEnabled"));
  EXPECT_FALSE(w.flag("Complete"));
  EXPECT_EQ(w.text("WORKPATHPOS"), "PLANWF{1}");
  const DateTime now = core::local_datetime(testing::fixed_time());
  EXPECT_EQ(w.datetime("DateSubMit"), now);

  // LoadDocEntries fills key, passed by reference, with the database key where the entries were
  // found.
  std::string key;
  auto entries = LoadDocEntries(server(), "SUB42-1", key);
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(key, "MAIN");
  ASSERT_EQ(entries->size(), 3u);
  const auto& e = *entries;
  EXPECT_EQ(e[0].Position, 10);
  EXPECT_EQ(e[0].Signed, "Complete");
  EXPECT_EQ(e[0].SignBy, "[REMOTE]");
  EXPECT_EQ(e[0].SignDate, core::general_date(now));
  EXPECT_EQ(e[0].Comment, "Electronic Submission by [Jo Bloggs] {jo@example.org}");
  EXPECT_EQ(e[1].Position, 20);
  EXPECT_EQ(e[1].SignBy, "PLANNERS");
  EXPECT_EQ(e[1].Signed, "Pending");
  // An entry not yet signed carries the date 01/01/1900.
  EXPECT_EQ(e[1].SignDate, "01/01/1900");
  EXPECT_EQ(e[2].SignBy, "[REMOTE]") << "an empty sign group goes to the acting user";
  EXPECT_EQ(e[2].Comment, "");

  auto docs = ListDocWorkflowDocs(server(), doc_);
  ASSERT_TRUE(docs.ok());
  ASSERT_EQ(docs->size(), 1u);
  EXPECT_EQ((*docs)[0].Waiting, "PLANNERS");
  EXPECT_EQ((*docs)[0].Type, "ISN");
  EXPECT_EQ(counter("IssueCount"), 1);
}

// ISSUE "issued" in lower case counts as the issued status. It sends the start down the
// change-request road: type ECR on the Postpath, and a bare number from ChangeReqCount with no
// prefix.
TEST_P(Workflows, IssuedDocumentGetsAChangeRequest) {
  doc_.ISSUE = "issued";
  auto started = StartDocWorkflow(server(), doc_, "please change", "");
  ASSERT_TRUE(started.ok()) << started.error().message;
  EXPECT_EQ(started->DocId, "41");
  auto w = rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].text("Type"), "ECR");
  EXPECT_EQ(w[0].text("WorkPath"), "POST");
  EXPECT_EQ(w[0].text("WorkflowState"), "Request");
  EXPECT_EQ(w[0].text("Waiting"), "[REMOTE] ");
  EXPECT_EQ(w[0].text("ComApply"), "please change");
  EXPECT_FALSE(w[0].flag("VexraEnabled"));
  std::string key = "MAIN";
  auto e = *LoadDocEntries(server(), "41", key);
  ASSERT_EQ(e.size(), 2u);
  // The first Postpath state has group ANY: its entry has no signer and the instance waits on the
  // acting user. On this road no entry is signed.
  EXPECT_EQ(e[0].SignBy, "");
  EXPECT_EQ(e[1].SignBy, "BOARD");
  for (const auto& entry : e) {
    EXPECT_EQ(entry.Signed, "False");
    EXPECT_EQ(entry.SignDate, "01/01/1900");
  }
  doc_.ISSUE = "ISSUED_";  // not the issued status: the issue road
  EXPECT_EQ(StartDocWorkflow(server(), doc_, "", "")->DocId, "1");
}

// With no project there is no workflow: the call succeeds but starts nothing and draws no number.
TEST_P(Workflows, ChoosingTheWorkflowAndRefusingBadPathsBeforeANumberIsDrawn) {
  doc_.PROJECT = "";
  auto none = StartDocWorkflow(server(), doc_, "", "X");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->started);
  EXPECT_EQ(counter("IssueCount"), 0);

  insert("KRVDB", "REGISTERS", {{"Register", "PLANNING"}, {"Workflow", "REGWF"}});
  insert("KRVDB", "DRGTYPETBL", {{"Drgtype", "FULL"}, {"Workflow", "TYPEWF"}});
  insert("KRVDB", "CUSTOMERTBL", {{"Customer", "C"}, {"Workflow", "CUSTWF"}});
  doc_.DRAWINGREGISTER = "PLANNING";
  doc_.DRGTYPE = "FULL";
  doc_.CUSTOMER = "C";
  // A register's workflow wins over the drawing type's; without a register, the drawing type's is
  // used.
  EXPECT_EQ(*FindDocWorkflow(server(), doc_), "REGWF");
  doc_.DRAWINGREGISTER = "";
  EXPECT_EQ(*FindDocWorkflow(server(), doc_), "TYPEWF");

  // REGWF has a one-state Prepath; TYPEWF is not defined at all.
  insert("KRVDB", "WORKFLOWS", {{"NAME", "REGWF"}, {"Prepath", "SHORT"}, {"Postpath", "NOPE"}});
  state("SHORT", "Only", 1, "X");
  doc_.DRAWINGREGISTER = "PLANNING";
  // REGWF's Prepath has a single state, and the issue road refuses it.
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  doc_.ISSUE = "ISSUED";
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  // By now only the failure on path NOPE (no states) has shown a message box.
  ASSERT_EQ(f_.host.boxes.size(), 1u);
  EXPECT_EQ(f_.host.boxes[0].text, "The workflow path NOPE\nhas no states. It is invalid");
  doc_.DRAWINGREGISTER = "";
  doc_.ISSUE = "";
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  // None of the three failures drew a number or wrote an instance: the paths are checked before
  // the counters move.
  EXPECT_EQ(counter("IssueCount"), 0);
  EXPECT_EQ(counter("ChangeReqCount"), 40);
  EXPECT_EQ(instances(), 0u);
}

// dvSaveWorkFlowDoc with Rejected set turns the record's WorkflowState to "Pending". The later
// WriteWorkflowDoc with Rejected cleared keeps the stored rejection, updates the same row, and
// trims only the leading spaces of Waiting.
TEST_P(Workflows, InstanceWritersKeepARejectionAndUpdateInPlace) {
  WorkflowDocRecord d;
  d.DocId = "W1";
  d.Rejected = true;
  ASSERT_TRUE(dvSaveWorkFlowDoc(server(), d, "").ok());
  EXPECT_EQ(d.WorkflowState, "Pending");
  d.Rejected = false;
  d.Waiting = " someone ";
  ASSERT_TRUE(WriteWorkflowDoc(server(), d, "").ok());
  auto w = rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].flag("Rejected"));
  EXPECT_EQ(w[0].text("Waiting"), "someone ");

  // Two states of one position signed by the same group make one entry.
  for (const char* name : {"First", "Second"}) {
    // Both writes share DocId, group and position, so the second replaces the first's StateName
    // instead of adding a row.
    ASSERT_TRUE(WriteWorkflowEntry(server(), {"W1", "G", 5, DateTime{}, "", "Pending", name}, "").ok());
  }
  auto e = rows("MAIN", "WORKFLOWENTRIES", "SELECT * FROM {T}");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text("StateName"), "Second");
}

// States inserted as 5, 1, 3 come back ordered by StatePos.
TEST_P(Workflows, DefinitionReaders) {
  state("ODD", "Five", 5, "");
  state("ODD", "One", 1, "");
  state("ODD", "Three", 3, "");
  auto states = *LoadPathStates(server(), "ODD");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].StateName, "One");
  EXPECT_EQ(states[2].StatePos, 5);
  // An empty path name gives no states, and an empty workflow name gives no header.
  EXPECT_TRUE(LoadPathStates(server(), "")->empty());
  EXPECT_FALSE(*LoadWorkflowHeader(server(), ""));
  EXPECT_EQ((*LoadWorkflowHeader(server(), "PLANWF"))->Supervisor, "boss");

  WorkflowRecord wf;
  wf.Name = "PLANWF";
  EXPECT_TRUE(dvReadWorkFlow(server(), wf));
  EXPECT_EQ(wf.Prepath, "PRE");
  wf.Name = "NONE";
  EXPECT_FALSE(dvReadWorkFlow(server(), wf));

  PathStateRecord s;
  s.PROMPTDAYS = 99;
  // With PROMPTDAYS set to NULL, the reader leaves the record's 99 in place, still reads the other
  // fields, and writes a line naming the column to the daily log.
  exec("KRVDB", "WORKFLOWPATHS", "UPDATE {T} SET \"PROMPTDAYS\" = NULL WHERE \"STATENAME\" = 'Checked'");
  EXPECT_TRUE(dvReadWorkFlowPathState(server(), "PRE", "Checked", s));
  EXPECT_EQ(s.StateSignGroup, "PLANNERS");
  EXPECT_EQ(s.TIMESPANDAYS, 14);
  EXPECT_EQ(s.PROMPTDAYS, 99) << "a Null keeps the field";
  EXPECT_NE(f_.daily_log().find("DVREADWORKFLOWPATHSTATE:'PROMPTDAYS' IS NULL"), std::string::npos);
  exec("KRVDB", "WORKFLOWPATHS", "DROP TABLE {T}");
  EXPECT_FALSE(dvReadWorkFlowPathState(server(), "PRE", "Checked", s)) << "a failed query finds nothing";
}

// Instance documents are ';'-separated keys. Only a whole key matches, compared without regard to
// case (W4). A longer number (W2), another source (W5) and a literal '_' (W6) do not match.
TEST_P(Workflows, LookupsAndRemovalTouchOnlyWholeKeys) {
  struct Inst {
    const char* id;
    const char* document;
  } insts[] = {{"W1", "SUB42/A,01,MAIN"},
               {"W2", "XSUB42/A,01,MAIN"},
               {"W3", "SUB42/A,01,MAIN;B,01,MAIN"},
               {"W4", "B,01,MAIN;sub42/a,01,main;C,01,MAIN"},
               {"W5", "SUB42/A,01,ARCH"},
               {"W6", "SUB4_/A,01,MAIN"}};
  for (const auto& i : insts) {
    insert("MAIN", "WORKFLOWDOCS", {{"DocId", i.id}, {"Document", i.document}, {"Type", "ISN"},
                                    {"Complete", false}, {"Waiting", " "}});
    insert("MAIN", "WORKFLOWENTRIES", {{"DocId", i.id}, {"Position", 1}, {"SignDate", DateTime{}}});
  }
  std::string ids;
  ASSERT_TRUE(ListDocWorkflowIds(server(), doc_, "ALL", ids).ok());
  EXPECT_EQ(ids, "W1;W3;W4");
  ids = "W0";
  // The lower-case "all" leaves ids exactly as passed in.
  ASSERT_TRUE(ListDocWorkflowIds(server(), doc_, "all", ids).ok());
  EXPECT_EQ(ids, "W0");
  auto docs = *ListDocWorkflowDocs(server(), doc_);
  ASSERT_EQ(docs.size(), 3u);
  // A Waiting of a single space is read back as empty.
  EXPECT_EQ(docs[0].Waiting, "");
  DocumentRecord wild = doc_;
  wild.DWGNO = "SUB4_/A";
  EXPECT_EQ(ListDocWorkflowDocs(server(), wild)->size(), 1u) << "a wildcard in a number is literal";

  // The sheet " 01" still matches "01". W1 loses its only key and goes with its entry; W3 and W4
  // keep their other keys.
  ASSERT_TRUE(RemoveDocFromWorkflows(server(), "SUB42/A", " 01").ok());
  auto left = rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T} ORDER BY \"DOCID\"");
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left[0].text("DocId"), "W2");
  EXPECT_EQ(left[0].text("Document"), "XSUB42/A,01,MAIN");
  EXPECT_EQ(left[1].text("Document"), "B,01,MAIN");
  EXPECT_EQ(left[2].text("Document"), "B,01,MAIN;C,01,MAIN");
  EXPECT_EQ(left[3].text("Document"), "SUB42/A,01,ARCH");
  EXPECT_EQ(left[4].text("Document"), "SUB4_/A,01,MAIN");
  auto entries = rows("MAIN", "WORKFLOWENTRIES", "SELECT * FROM {T} ORDER BY \"DOCID\"");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].text("DocId"), "W2");

  // Nothing matches any more, so a second removal changes nothing.
  ASSERT_TRUE(RemoveDocFromWorkflows(server(), "SUB42/A", "01").ok());
  EXPECT_EQ(instances(), 5u);
}

// Only a whole ';'-separated item equal to the key, ignoring case, is dropped; longer items such
// as XK or MAINX stay.
TEST(DocumentKeyList, RemovingOneKey) {
  struct Case {
    const char* document;
    const char* out;
  } cases[] = {{"K,1,MAIN;B", "B"},       {"A;K,1,MAIN", "A"},     {"A;k,1,main;B", "A;B"},
               {"XK,1,MAIN;B", "XK,1,MAIN;B"}, {"K,1,MAINX", "K,1,MAINX"},
               {"XK,1,MAIN;K,1,MAIN", "XK,1,MAIN"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveKeyFromDocumentList(c.document, "K,1,MAIN"), c.out) << c.document;
  }
}

// Runs every Workflows test on SQLite and on PostgreSQL.
DOCREG_ENGINES(Workflows);

}  // namespace
}  // namespace vexra::docreg
