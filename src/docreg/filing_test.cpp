// One submission filed end to end through the register's routines, as the intake files it:
// numbered, stored under its storage name in the project folder, linked under its
// spreadsheet document, its workflow started.
#include "core/schema_upkeep.h"
#include "core/server_settings.h"
#include "docreg/counters.h"
#include "docreg/file_copy.h"
#include "docreg/folders.h"
#include "docreg/projects.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "docreg/storage_names.h"
#include "docreg/workflow_start.h"
#include "docreg_site.h"

namespace vexra::docreg {
namespace {

namespace fs = std::filesystem;
using Filing = testing::DocregSite;

// Files one document into its project's folder and the register.
void file_document(docreg::Server& server, DocumentRecord& doc, const std::string& project_path,
                   const fs::path& received) {
  // The storage name is made from number, sheet and revision; the final checks expect "SUB42/A",
  // "01", "A" to give SUB42_01_A.
  auto name = MakeFileNo("", doc.DWGNO, doc.SHEETNO, doc.REVDESCRIPTION);
  ASSERT_TRUE(name.ok());
  doc.DRGNO = *name;
  // FILEDESC holds the stored path without its extension; the copy appends EXT.
  doc.FILEDESC = (fs::path(project_path) / *name).string();
  // make_folder makes the project folder on the first filing. Overwrite is off, so a file already
  // there would give kept_existing and fail the next check.
  auto copied = subFileCopy(server, received, doc.FILEDESC + doc.EXT, true, false);
  ASSERT_TRUE(copied.ok());
  ASSERT_EQ(*copied, CopyOutcome::copied);
  std::string number, sheet, key = "MAIN", note;
  // On failure the note carries the save's reason and is printed with the assertion.
  ASSERT_TRUE(fnSaveDoc(server, number, sheet, "NEW", key, doc, note)) << note;
}

TEST_P(Filing, ASubmissionFromNumberToWorkflow) {
  const fs::path store = f_.dir / "store" / "P1";
  // Settings rows are inserted before LoadServerSettings reads them.
  insert("KRVDB", "SERVERSETTINGS", {{"WORKFLOW", true}, {"IssuePrefix", ""}});
  // These counters set the numbers checked at the end: the plan's D101 and the workflow id
  // SUB42-7.
  insert("KRVDB", "COUNTERTBL", {{"DNOCOUNT", 100}, {"IssueCount", 6}});
  insert("KRVDB", "PROJECTBL", {{"Project", "P1"}, {"Path", store.string()}, {"WORKFLOW", "PLANWF"},
                                {"ENABLED", true}});
  insert("KRVDB", "WORKFLOWS", {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"}});
  int pos = 0;
  // Three PRE states at positions 1 to 3, matching the three workflow entries expected at the end.
  for (const char* state : {"Received", "Validate", "Decide"}) {
    insert("KRVDB", "WORKFLOWPATHS", {{"NAME", "PRE"}, {"StateName", state}, {"StatePos", ++pos},
                                      {"StateSignGroup", "PLANNERS"}, {"AutoUpstate", false}});
  }
  ASSERT_TRUE(core::fnDoesFieldExist(server(), "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3));
  ASSERT_TRUE(core::LoadServerSettings(server(), "SET").ok());

  testing::write_file(f_.dir / "tmp" / "form.xlsx", "spreadsheet");
  testing::write_file(f_.dir / "tmp" / "plan.pdf", "plan");
  auto project = GetProjectInfo(server(), "P1");
  ASSERT_TRUE(project.ok() && *project);

  DocumentRecord sheet_doc;
  sheet_doc.DWGNO = "SUB42/A";
  sheet_doc.SHEETNO = "01";
  sheet_doc.REVDESCRIPTION = "A";
  sheet_doc.PROJECT = "P1";
  sheet_doc.DRAWNBY = "[REMOTE]";
  sheet_doc.EXT = ".xlsx";
  sheet_doc.DBSOURCE = "MAIN";
  // The spreadsheet document is filed first and then given its own folder row.
  file_document(server(), sheet_doc, (*project)->Path, f_.dir / "tmp" / "form.xlsx");
  ASSERT_TRUE(CreateFolder(server(), sheet_doc.DWGNO, sheet_doc.SHEETNO, sheet_doc.PROJECT, "MAIN").ok());

  DocumentRecord plan;
  auto number = GetNumber(server(), "DNO");
  ASSERT_TRUE(number.ok());
  plan.DWGNO = *number;
  plan.SHEETNO = "1";
  plan.PROJECT = "P1";
  plan.EXT = ".pdf";
  plan.DBSOURCE = "MAIN";
  file_document(server(), plan, (*project)->Path, f_.dir / "tmp" / "plan.pdf");
  // Links the plan under the spreadsheet document; this is the one FOLDERTBL row with CDWGNO D101
  // checked below.
  ASSERT_TRUE(Addtofold(server(), sheet_doc.DWGNO, sheet_doc.SHEETNO, "MAIN", plan.DWGNO,
                        plan.SHEETNO, "MAIN").ok());

  // Name and address are put in these fields only for the workflow start; the first entry's
  // comment is expected to contain them. They are cleared before the record is saved again.
  sheet_doc.FullFileName = "Jo Bloggs";
  sheet_doc.TMPOS = "jo@example.org";
  auto started = StartDocWorkflow(server(), sheet_doc, "", "SUB42");
  ASSERT_TRUE(started.ok()) << started.error().message;
  ASSERT_TRUE(started->started);
  sheet_doc.FullFileName.clear();
  sheet_doc.TMPOS.clear();
  std::string n, s, key = "MAIN", note;
  // Saved as an existing record after the start; the register read below then shows the workflow
  // id SUB42-7.
  ASSERT_TRUE(fnSaveDoc(server(), n, s, "OLD", key, sheet_doc, note)) << note;

  EXPECT_EQ(testing::read_file(store / "SUB42_01_A.xlsx"), "spreadsheet");
  EXPECT_EQ(testing::read_file(store / "D101_01_.pdf"), "plan");
  // The folder's own row has CDWGNO SUB42/A, so only the link row matches D101.
  auto links = rows("MAIN", "FOLDERTBL", "SELECT * FROM {T} WHERE \"CDWGNO\" = ?", {"D101"});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text("FDWGNO"), "SUB42/A");

  DocumentRecord read;
  key = "";
  ASSERT_TRUE(*ReadRdb(server(), "SUB42/A", "01", key, read));
  EXPECT_EQ(started->DocId, "SUB42-7");
  EXPECT_EQ(read.ACTIVEWFID, "SUB42-7");
  EXPECT_EQ(read.DRGNO, "SUB42_01_A");
  EXPECT_EQ(read.FullFileName, (store / "SUB42_01_A.xlsx").string());
  EXPECT_EQ(read.TMPOS, "");
  std::string entries_key;
  auto entries = LoadDocEntries(server(), "SUB42-7", entries_key);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].Comment, "Electronic Submission by [Jo Bloggs] {jo@example.org}");
  // No message box may appear anywhere in the filing.
  EXPECT_TRUE(f_.host.boxes.empty());
}

DOCREG_ENGINES(Filing);

}  // namespace
}  // namespace vexra::docreg
