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

// The fixture holds workflow PLANWF with a three-state PRE path (positions 10, 20, 30) and a
// two-state POST path. Project P1 maps to PLANWF, and the counters start at 0 issues and 40 change
// requests. The document is SUB42/A sheet 01 in MAIN, drawn by "[REMOTE]".
class Workflows : public testing::DocregSite {
 protected:
  void SetUp() override {
    DocregSiteOn::SetUp();
    // On a skipped engine, no rows are inserted and the tests rely on IsSkipped as well.
    if (IsSkipped()) return;
    // Start-up adds the sign-off comment column.
    ASSERT_TRUE(core::fnDoesFieldExist(server(), "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3));
    // With ChangeReqCount at 40, the first change request is numbered 41.
    insert("KRVDB", "COUNTERTBL", {{"IssueCount", 0}, {"ChangeReqCount", 40}});
    insert("KRVDB", "WORKFLOWS", {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"},
                                  {"Supervisor", "boss"}});
    // Received and Decided have an empty sign group, so their entries are signed by the acting
    // user.
    state("PRE", "Received", 10, "");
    state("PRE", "Checked", 20, "PLANNERS");
    state("PRE", "Decided", 30, "");
    // The change-request test expects this "ANY" state's entry to have an empty SignBy.
    state("POST", "Request", 1, "ANY");
    state("POST", "Approve", 2, "BOARD");
    insert("KRVDB", "PROJECTBL", {{"Project", "P1"}, {"WORKFLOW", "PLANWF"}});
    doc_.DWGNO = "SUB42/A";
    doc_.SHEETNO = "01";
    doc_.DBSOURCE = "MAIN";
    doc_.PROJECT = "P1";
    // DRAWNBY is the acting user. It appears as SubMit, as the signer of state 0, and as the
    // signer of empty-group states.
    doc_.DRAWNBY = "[REMOTE]";
    // FullFileName and TMPOS appear only in the comment of the first sign-off entry.
    doc_.FullFileName = "Jo Bloggs";
    doc_.TMPOS = "jo@example.org";
  }

  // Each state written here has AutoUpstate false, PROMPTDAYS 2 and TIMESPANDAYS 14. The
  // definition readers check the last two.
  void state(const std::string& path, const std::string& name, int pos, const std::string& group) {
    insert("KRVDB", "WORKFLOWPATHS", {{"NAME", path}, {"StateName", name}, {"StatePos", pos},
                                      {"StateSignGroup", group}, {"AutoUpstate", false},
                                      {"PROMPTDAYS", 2}, {"TIMESPANDAYS", 14}});
  }

  // COUNTERTBL holds one row in this fixture, so row 0 holds both counters.
  std::int64_t counter(const char* column) {
    return rows("KRVDB", "COUNTERTBL", "SELECT * FROM {T}")[0].integer(column);
  }
  size_t instances() { return rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}").size(); }

  DocumentRecord doc_;
};

TEST_P(Workflows, IssueRoadWritesTheInstanceAndOneEntryPerState) {
  // The document is not ISSUED, so the issue road applies. IssueCount goes from 0 to 1, and the
  // suffix "SUB42" makes the DocId "SUB42-1".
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
  // The instance waits at the second PRE state, "Checked", because state 0 is signed at
  // submission.
  EXPECT_EQ(w.text("WorkflowState"), "Checked");
  // The writer stores Waiting with one trailing blank. ListDocWorkflowDocs trims it back to
  // "PLANNERS" further down.
  EXPECT_EQ(w.text("Waiting"), "PLANNERS ");
  EXPECT_EQ(w.text("ComApply"), "Electronic Submission");
  EXPECT_EQ(w.text("Document"), "SUB42/A,01,MAIN");
  EXPECT_EQ(w.text("SubMit"), "[REMOTE]");
  EXPECT_TRUE(w.flag("VexraEnabled"));
  EXPECT_FALSE(w.flag("Complete"));
  EXPECT_EQ(w.text("WORKPATHPOS"), "PLANWF{1}");
  const DateTime now = core::local_datetime(testing::fixed_time());
  EXPECT_EQ(w.datetime("DateSubMit"), now);

  // The empty key is passed so the test can check that "MAIN" is written back.
  std::string key;
  auto entries = LoadDocEntries(server(), "SUB42-1", key);
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(key, "MAIN");
  ASSERT_EQ(entries->size(), 3u);
  const auto& e = *entries;
  // Positions are the paths' StatePos values (10, 20, 30), not indexes 0 to 2.
  EXPECT_EQ(e[0].Position, 10);
  EXPECT_EQ(e[0].Signed, "Complete");
  EXPECT_EQ(e[0].SignBy, "[REMOTE]");
  EXPECT_EQ(e[0].SignDate, core::general_date(now));
  EXPECT_EQ(e[0].Comment, "Electronic Submission by [Jo Bloggs] {jo@example.org}");
  EXPECT_EQ(e[1].Position, 20);
  EXPECT_EQ(e[1].SignBy, "PLANNERS");
  EXPECT_EQ(e[1].Signed, "Pending");
  // An unsigned entry's SignDate renders as "01/01/1900" through general_date.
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

// "issued" in lower case still counts as ISSUED. The change-request road uses POST, draws 40 + 1 =
// 41, and adds no prefix because the suffix is empty.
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
  // Waiting is the acting user with the trailing blank, although the first entry itself has an
  // empty SignBy.
  EXPECT_EQ(w[0].text("Waiting"), "[REMOTE] ");
  EXPECT_EQ(w[0].text("ComApply"), "please change");
  EXPECT_FALSE(w[0].flag("VexraEnabled"));
  std::string key = "MAIN";
  auto e = *LoadDocEntries(server(), "41", key);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].SignBy, "");
  EXPECT_EQ(e[1].SignBy, "BOARD");
  // On this road, every entry stays "False" and undated.
  for (const auto& entry : e) {
    EXPECT_EQ(entry.Signed, "False");
    EXPECT_EQ(entry.SignDate, "01/01/1900");
  }
  doc_.ISSUE = "ISSUED_";  // not the issued status: the issue road
  // On the issue road with an empty suffix, IssueCount goes from 0 to 1 and the DocId is plain
  // "1".
  EXPECT_EQ(StartDocWorkflow(server(), doc_, "", "")->DocId, "1");
}

TEST_P(Workflows, ChoosingTheWorkflowAndRefusingBadPathsBeforeANumberIsDrawn) {
  // No project, register, drawing type or customer applies, so no workflow is found, nothing is
  // started and no number is drawn.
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
  // The register's workflow wins over the drawing type's and the customer's. With the register
  // cleared, the drawing type's TYPEWF is next.
  EXPECT_EQ(*FindDocWorkflow(server(), doc_), "REGWF");
  doc_.DRAWINGREGISTER = "";
  EXPECT_EQ(*FindDocWorkflow(server(), doc_), "TYPEWF");

  // REGWF has a one-state Prepath; TYPEWF is not defined at all.
  insert("KRVDB", "WORKFLOWS", {{"NAME", "REGWF"}, {"Prepath", "SHORT"}, {"Postpath", "NOPE"}});
  state("SHORT", "Only", 1, "X");
  doc_.DRAWINGREGISTER = "PLANNING";
  // An issue needs two states, and SHORT has one, so the start is refused.
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  doc_.ISSUE = "ISSUED";
  // The ISSUED road uses Postpath NOPE, which has no states. After both refusals there is exactly
  // one message box, and it names NOPE.
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  ASSERT_EQ(f_.host.boxes.size(), 1u);
  EXPECT_EQ(f_.host.boxes[0].text, "The workflow path NOPE\nhas no states. It is invalid");
  doc_.DRAWINGREGISTER = "";
  doc_.ISSUE = "";
  // TYPEWF has no WORKFLOWS row, so the start fails.
  EXPECT_FALSE(StartDocWorkflow(server(), doc_, "", "").ok());
  // Every refusal happened before a number was drawn or a row was written, so both counters and
  // the instance table are unchanged.
  EXPECT_EQ(counter("IssueCount"), 0);
  EXPECT_EQ(counter("ChangeReqCount"), 40);
  EXPECT_EQ(instances(), 0u);
}

TEST_P(Workflows, InstanceWritersKeepARejectionAndUpdateInPlace) {
  WorkflowDocRecord d;
  d.DocId = "W1";
  d.Rejected = true;
  // The state is empty, so the writer stores "Pending" and also sets it in `d`.
  ASSERT_TRUE(dvSaveWorkFlowDoc(server(), d, "").ok());
  EXPECT_EQ(d.WorkflowState, "Pending");
  d.Rejected = false;
  d.Waiting = " someone ";
  // Rejected is now false in the record, but the stored rejection must survive. Waiting " someone
  // " is cleaned to "someone" and one blank is appended.
  ASSERT_TRUE(WriteWorkflowDoc(server(), d, "").ok());
  auto w = rows("MAIN", "WORKFLOWDOCS", "SELECT * FROM {T}");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].flag("Rejected"));
  EXPECT_EQ(w[0].text("Waiting"), "someone ");

  // Two states of one position signed by the same group make one entry.
  for (const char* name : {"First", "Second"}) {
    // The entry is keyed by (DocId, SignBy, Position), so the second write rewrites the first row
    // with StateName "Second".
    ASSERT_TRUE(WriteWorkflowEntry(server(), {"W1", "G", 5, DateTime{}, "", "Pending", name}, "").ok());
  }
  auto e = rows("MAIN", "WORKFLOWENTRIES", "SELECT * FROM {T}");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text("StateName"), "Second");
}

TEST_P(Workflows, DefinitionReaders) {
  // States are inserted at positions 5, 1 and 3 to show that the reader sorts by StatePos.
  state("ODD", "Five", 5, "");
  state("ODD", "One", 1, "");
  state("ODD", "Three", 3, "");
  auto states = *LoadPathStates(server(), "ODD");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].StateName, "One");
  EXPECT_EQ(states[2].StatePos, 5);
  // An unknown or empty path gives an empty list, not an error.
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
  // The 99 marks whether the reader overwrites the field when the column is Null.
  s.PROMPTDAYS = 99;
  exec("KRVDB", "WORKFLOWPATHS", "UPDATE {T} SET \"PROMPTDAYS\" = NULL WHERE \"STATENAME\" = 'Checked'");
  EXPECT_TRUE(dvReadWorkFlowPathState(server(), "PRE", "Checked", s));
  EXPECT_EQ(s.StateSignGroup, "PLANNERS");
  EXPECT_EQ(s.TIMESPANDAYS, 14);
  EXPECT_EQ(s.PROMPTDAYS, 99) << "a Null keeps the field";
  // The log line joins the reader's name, the column and "is Null". It is searched here in upper
  // case.
  EXPECT_NE(f_.daily_log().find("DVREADWORKFLOWPATHSTATE:'PROMPTDAYS' IS NULL"), std::string::npos);
  // With the table dropped, the query fails. The failure is logged and the reader returns false.
  exec("KRVDB", "WORKFLOWPATHS", "DROP TABLE {T}");
  EXPECT_FALSE(dvReadWorkFlowPathState(server(), "PRE", "Checked", s)) << "a failed query finds nothing";
}

TEST_P(Workflows, LookupsAndRemovalTouchOnlyWholeKeys) {
  // W1 holds the key alone, W2 a longer key, W3 and W4 hold it among others (W4 in lower case), W5
  // is in another source, and W6 has an underscore in place of the '2'.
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
  // Only W1, W3 and W4 hold "SUB42/A,01,MAIN" as a whole entry.
  EXPECT_EQ(ids, "W1;W3;W4");
  ids = "W0";
  // "all" is taken as a Type value. No instance has it, so the existing "W0" is left as it was.
  ASSERT_TRUE(ListDocWorkflowIds(server(), doc_, "all", ids).ok());
  EXPECT_EQ(ids, "W0");
  auto docs = *ListDocWorkflowDocs(server(), doc_);
  ASSERT_EQ(docs.size(), 3u);
  // The stored Waiting " " reads back as "".
  EXPECT_EQ(docs[0].Waiting, "");
  DocumentRecord wild = doc_;
  wild.DWGNO = "SUB4_/A";
  EXPECT_EQ(ListDocWorkflowDocs(server(), wild)->size(), 1u) << "a wildcard in a number is literal";

  // The sheet " 01" is cleaned. W1 held only this key and is deleted along with its entry. W3 and
  // W4 keep their other keys, and W2, W5 and W6 are untouched.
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

  // The key is already gone everywhere, so a second removal changes nothing.
  ASSERT_TRUE(RemoveDocFromWorkflows(server(), "SUB42/A", "01").ok());
  EXPECT_EQ(instances(), 5u);
}

// The instances a document key names, as the look-up was first built: every row whose
// Document holds the key (LIKE, wildcards escaped), then the whole-key test; by DocId.
class DocumentLookups : public Workflows {
 protected:
  void SetUp() override {
    Workflows::SetUp();
    if (IsSkipped()) return;
    // W11 has a Null Document and W12 an empty one. W15 and w15 differ only in case, W16 appears
    // twice with different Types, W18 has a ';' inside the number, and W19 has a blank before the
    // first comma.
    struct Inst {
      const char* id;
      const char* document;
      const char* type;
    } insts[] = {{"W01", "SUB42/A,01,MAIN", "ISN"},
                 {"W02", "XSUB42/A,01,MAIN", "ISN"},
                 {"W03", "SUB42/A,01,MAINX", "ISN"},
                 {"W04", "SUB42/A,01,MAIN;SUB42/A,01,MAIN", "ECR"},
                 {"W05", "b,01,main; sub42/a,01,main ;C", "ISN"},
                 {"W06", "SUB4_/A,01,MAIN", "ISN"},
                 {"W07", "SUB4%/A,01,MAIN;SUB42/A,01,MAIN%", "ISN"},
                 {"W08", "O'NEIL\\1,01,MAIN", "ISN"},
                 {"W09", "\xC3\x84" "B,01,MAIN", "ISN"},   // ÄB
                 {"W10", "\xC3\xA4" "b,01,MAIN", "ISN"},   // äb
                 {"W11", nullptr, "ISN"},
                 {"W12", "", "ISN"},
                 {"W13", "\tSUB42/A,01,MAIN\t;;X,01,MAIN", "ISN"},
                 {"W14", "SUB42/A,01,ARCH", "ISN"},
                 {"W15", "SUB42/A,01,MAIN", "ISN"},
                 {"w15", "D,01,MAIN", "ISN"},
                 {"W16", "E,01,MAIN", "ISN"},
                 {"W16", "SUB42/A,01,MAIN", "ECN"},
                 {"W17", "jo@example.org,01,MAIN", "ECN"},
                 {"W18", "SUB42/A;01,MAIN", "ISN"},
                 {"W19", "SUB42/A ,01,MAIN", "ISN"}};
    for (const auto& i : insts) add(i.id, i.document, i.type);
  }

  // A null pointer stores a Null Document, not "".
  void add(const std::string& id, const char* document, const std::string& type) {
    insert("MAIN", "WORKFLOWDOCS", {{"DocId", id}, {"Document", document ? db::Value(document) : db::Value()},
                                    {"Type", type}, {"Complete", false}, {"Waiting", " "}});
  }

  // Only number, sheet and source are set, which is all that DocumentKey and DocumentSource read.
  DocumentRecord key(const std::string& number, const std::string& sheet = "01", const std::string& source = "") {
    DocumentRecord d;
    d.DWGNO = number;
    d.SHEETNO = sheet;
    d.DBSOURCE = source;
    return d;
  }

  std::string ids(const DocumentRecord& d, const std::string& type = "ALL") {
    std::string out;
    Status st = ListDocWorkflowIds(server(), d, type, out);
    EXPECT_TRUE(st.ok()) << st.error().message;
    return out;
  }

  std::string docs(const DocumentRecord& d) {
    auto found = ListDocWorkflowDocs(server(), d);
    EXPECT_TRUE(found.ok()) << found.error().message;
    std::string out;
    if (found) {
      for (const auto& w : *found) out += (out.empty() ? "" : ";") + w.DocId + "/" + w.Type;
    }
    return out;
  }

  // The first form, run here on the same rows.
  std::string like_form(const DocumentRecord& d) {
    // The key is turned into a %key% LIKE pattern with its own wildcards escaped, so '_' and '%'
    // in a number match only themselves. The whole-key test then removes partial hits.
    const std::string k = DocumentKey(d);
    std::string out;
    for (const auto& row : rows(DocumentSource(d), "WORKFLOWDOCS",
                                "SELECT \"DOCID\", \"DOCUMENT\" FROM {T} WHERE \"DOCUMENT\" LIKE ? " +
                                    std::string(db::kLikeEscapeClause) + " ORDER BY \"DOCID\"",
                                {"%" + db::escape_like(k) + "%"})) {
      if (DocumentListHolds(row.text("Document"), k)) out += (out.empty() ? "" : ";") + row.text("DocId");
    }
    return out;
  }

  // These keys cover case variants, another source, partial keys, wildcards, a quote and
  // backslash, non-ASCII letters, a separator, surrounding blanks and an empty number.
  std::vector<DocumentRecord> keys() {
    return {key("SUB42/A"),       key("sub42/a"),     key("Sub42/A", "01", "main"), key("SUB42/A", "01", "ARCH"),
            key("SUB42/A", "0"),  key("SUB42"),       key("XSUB42/A"),              key("SUB4_/A"),
            key("SUB4%/A"),       key("SUB4_"),       key("O'NEIL\\1"),             key("\xC3\x84" "B"),
            key("\xC3\xA4" "b"),  key("\xC3\xA4" "B"), key("B"),                    key("X"),
            key("D"),             key("E"),           key("SUB42/A;01"),            key("SUB42/A "),
            key(" SUB42/A"),      key("%"),           key("_"),                     key("")};
  }
};

// Whole keys in any ASCII case, never a part of one; wildcards, quotes and other letters as
// they stand.
TEST_P(DocumentLookups, FindTheRowsTheLikeFormFinds) {
  // "SUB42" finds nothing because matches are whole keys only. "D" finds the lower-case "w15",
  // because IDs come back as stored.
  for (const auto& [number, found] : std::vector<std::pair<std::string, std::string>>{
           {"SUB42/A", "W01;W04;W05;W13;W15;W16"},
           {"sub42/a", "W01;W04;W05;W13;W15;W16"},
           {" SUB42/A ", "W01;W04;W05;W13;W15;W16"},  // the number is cleaned
           {"SUB42", ""},
           {"XSUB42/A", "W02"},
           {"B", "W05"},
           {"X", "W13"},
           {"D", "w15"},
           {"E", "W16"},  // the other W16 row holds the key
           {"SUB42/A;01", ""},  // a separator in a key never matches
           {"SUB4_/A", "W06"},
           {"SUB4%/A", "W07"},
           {"SUB4_", ""},
           {"%", ""},
           {"_", ""},
           {"O'NEIL\\1", "W08"},
           {"\xC3\x84" "B", "W09"},  // only ASCII letters match in either case
           {"\xC3\xA4" "b", "W10"},
           {"\xC3\xA4" "B", "W10"}}) {
    EXPECT_EQ(like_form(key(number)), found) << number << ": the table holds what the LIKE form finds";
    EXPECT_EQ(ids(key(number)), found) << number;
  }
  // A lower-case source still opens the MAIN table, and the key matches regardless of ASCII case.
  EXPECT_EQ(ids(key("sub42/a", "01", "main")), "W01;W04;W05;W13;W15;W16");
  EXPECT_EQ(ids(key("SUB42/A", "0")), "") << "a part of a key";
  EXPECT_EQ(ids(key("SUB42/A", "01", "ARCH")), "") << "ARCH instances live in the archive's table";
  // Only the W16 row whose Document holds the key is listed, and it has type ECN.
  EXPECT_EQ(docs(key("SUB42/A")), "W01/ISN;W04/ECR;W05/ISN;W13/ISN;W15/ISN;W16/ECN");
  EXPECT_EQ(docs(key("")), "");
  EXPECT_EQ(ids(key("SUB42/A"), "ECN"), "W16") << "the type narrows";
  EXPECT_EQ(ids(key("SUB42/A"), "isn"), "W01;W05;W13;W15") << "a type compares as the column does";
  // The change-note key is built from TMPOS, sheet 01 and source MAIN. The case differs from W17's
  // stored key but still matches, and W17 is of type ECN.
  DocumentRecord note = key("SUB42/A");
  note.TMPOS = "JO@example.org";
  auto found = FindChangeNote(server(), note);
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->DocId, "W17");
}

// After each kind of write, the index-based lookup must return the same IDs as the LIKE form for
// every key.
TEST_P(DocumentLookups, EveryWriteKeepsTheLookupInStep) {
  const auto agree = [&](const char* after) {
    for (const auto& k : keys()) EXPECT_EQ(ids(k), like_form(k)) << after << ": key " << DocumentKey(k);
  };
  agree("the fixture rows");
  // These writes use plain SQL, bypassing this code's writers: a Document changed, a DocId
  // changed, a Document nulled, a Null filled, a row deleted and an unrelated column changed.
  exec("MAIN", "WORKFLOWDOCS", "UPDATE {T} SET \"DOCUMENT\" = 'B,01,MAIN' WHERE \"DOCID\" = 'W01'");
  exec("MAIN", "WORKFLOWDOCS", "UPDATE {T} SET \"DOCID\" = 'W99' WHERE \"DOCID\" = 'W04'");
  exec("MAIN", "WORKFLOWDOCS", "UPDATE {T} SET \"DOCUMENT\" = NULL WHERE \"DOCID\" = 'W05'");
  exec("MAIN", "WORKFLOWDOCS", "UPDATE {T} SET \"DOCUMENT\" = 'SUB42/A,01,MAIN' WHERE \"DOCID\" = 'W11'");
  exec("MAIN", "WORKFLOWDOCS", "DELETE FROM {T} WHERE \"DOCUMENT\" = 'E,01,MAIN'");
  exec("MAIN", "WORKFLOWDOCS", "UPDATE {T} SET \"WAITING\" = 'x' WHERE \"DOCID\" = 'W13'");
  agree("other programs' writes");
  add("W20", "sub4_/a,01,main ; SUB42/A,01,MAIN", "ECR");
  WorkflowDocRecord saved;
  saved.DocId = "W15";
  saved.Document = "SUB4%/A,01,MAIN";
  // W15's Document is rewritten through the server's writer, replacing its old key with a new one.
  ASSERT_TRUE(dvSaveWorkFlowDoc(server(), saved, "MAIN").ok());
  saved.DocId = "W21";
  saved.Document = "XSUB42/A,01,MAIN;B,01,MAIN";
  ASSERT_TRUE(WriteWorkflowDoc(server(), saved, "").ok());
  // A started workflow writes a new instance that names SUB42/A.
  ASSERT_TRUE(StartDocWorkflow(server(), doc_, "", "SUB42").ok());
  agree("the server's own writes");
  ASSERT_TRUE(RemoveDocFromWorkflows(server(), "B", "01").ok());
  ASSERT_TRUE(DeleteWorkflowDoc(server(), "MAIN", "W16").ok());
  agree("the removals");
  {
    // The keys are written in the transaction of the write: undone with it.
    const std::string before = ids(key("SUB42/A"));
    auto t = core::OpenDBTable(server(), "WORKFLOWDOCS", "MAIN");
    ASSERT_TRUE(t.ok());
    // The transaction is opened on the table's connection before the removals, so their writes are
    // undone together by the rollback.
    auto tx = db::Transaction::begin(t->conn());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(RemoveDocFromWorkflows(server(), "SUB42/A", "01").ok());
    ASSERT_TRUE(DeleteWorkflowDoc(server(), "MAIN", "W13").ok());
    agree("inside a removal's transaction");
    // Inside the open transaction, the removals are already visible to the lookup.
    EXPECT_NE(ids(key("SUB42/A")), before);
    ASSERT_TRUE(tx->rollback().ok());
    EXPECT_EQ(ids(key("SUB42/A")), before);
  }
  agree("a rolled-back removal");
  EXPECT_EQ(ids(key("SUB42/A")), like_form(key("SUB42/A")));
  // After the rollback, SUB42/A is again named by some instance.
  EXPECT_NE(ids(key("SUB42/A")), "");
}

// An installation made before the index: the start-up's schema upkeep makes it, from the rows
// there; on SQLite so does the first look-up.
TEST_P(DocumentLookups, AnInstallationWithoutTheIndexGetsIt) {
  // A false parameter selects SQLite. There the keys live in a side table kept by triggers;
  // otherwise they are an index.
  const bool lite = !GetParam();
  const auto drop = [&] {
    if (!lite) return exec("MAIN", "WORKFLOWDOCS", "DROP INDEX \"WORKFLOWDOCS_DOCUMENT_KEYS\"");
    for (const char* t : {"INSERT", "DELETE", "UPDATE"}) {
      exec("MAIN", "WORKFLOWDOCS", std::string("DROP TRIGGER \"WORKFLOWDOCS_DOCUMENT_KEYS_") + t + "\"");
    }
    exec("MAIN", "WORKFLOWDOCS", "DROP TABLE \"WORKFLOWDOCS_DOCUMENT_KEYS\"");
  };
  const auto made = [&] {
    return rows("MAIN", "WORKFLOWDOCS",
                lite ? "SELECT name FROM sqlite_master WHERE name = 'WORKFLOWDOCS_DOCUMENT_KEYS'"
                     : "SELECT indexname FROM pg_indexes WHERE indexname = 'WORKFLOWDOCS_DOCUMENT_KEYS'")
               .size() == 1;
  };
  const auto agree = [&] {
    for (const auto& k : keys()) EXPECT_EQ(ids(k), like_form(k)) << "key " << DocumentKey(k);
  };
  // A new installation has the keys from the start.
  ASSERT_TRUE(made()) << "a new installation has it";
  drop();
  // W30 is added after the drop, so the rebuild must pick it up from the existing rows.
  add("W30", "SUB42/A,01,MAIN;Q,01,MAIN", "ISN");
  // Without the index, the lookup still agrees with the LIKE form.
  agree();
  core::UpdateIndexes(server());
  EXPECT_TRUE(made());
  agree();
  // A second upkeep finds the index in place and logs nothing under UPDATEINDEXES.
  core::UpdateIndexes(server());
  EXPECT_EQ(f_.daily_log().find("UPDATEINDEXES"), std::string::npos) << f_.daily_log();
  // Only SQLite rebuilds the keys during a lookup, so the rest of the test runs only there.
  if (!lite) return;
  drop();
  add("W31", "Q,01,MAIN", "ISN");
  // The lookup that found the side table missing rebuilt it, and it returns both W30 and W31.
  EXPECT_EQ(ids(key("Q")), "W30;W31");
  EXPECT_TRUE(made()) << "made by the look-up that missed it";
  agree();
}

// This runs every DocumentLookups test once per engine.
DOCREG_ENGINES(DocumentLookups);

// Whole entries equal to the key are removed regardless of ASCII case, and the remaining entries
// are rejoined in order with ';'. A longer key that merely contains it, such as "XK,1,MAIN", is
// kept.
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

// This runs every Workflows test once per engine.
DOCREG_ENGINES(Workflows);

}  // namespace
}  // namespace vexra::docreg
