// The register row writer, the register read and the document counters on both engines.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "docreg/counters.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "docreg_site.h"

namespace vexra::docreg {
namespace {

namespace db = platform::db;
using Register = testing::DocregSite;

// Every field gets a distinct value that is not its default, so a save-and-read round trip exposes
// any column that is dropped or swapped. MOD1 "m" and ACTIVEWFID "stale" are written but never
// read back.
DocumentRecord full_record() {
  DocumentRecord r;
  r.USE = "YES";
  r.DWGNO = "SUB42/A";
  r.TITLE = "Extension to the rear";
  r.DRGNO = "SUB42_01_A";
  r.FILEDESC = "/store/P1/SUB42_01_A";
  r.EXT = ".XLSX";
  r.PARTNO = "P-1";
  r.ISSUE = "PRELIM";
  r.APP = "CALC";
  r.NOTES = "note";
  r.REV = 3;
  r.REVDESCRIPTION = "A~1";
  r.DRAWINGREGISTER = "PLANNING";
  r.SHEETNO = "01";
  r.DATE = DateTime{2026, 3, 4, 5, 6, 7};
  r.ISSDATE = DateTime{2026, 3, 5};
  r.PROJECT = "P1";
  r.DRAWNBY = "[REMOTE]";
  r.ISSUEBY = "clerk";
  r.CUSTOMER = "Council";
  r.DRGTYPE = "FULL";
  r.DSIZE = "A4";
  r.MOD1 = "m";
  r.NOSHEET = 2;
  r.APPROVED = "Yes";
  // IREV 32000 sits near the top of the int16 range (32767) and must survive without overflow.
  r.IREV = 32000;
  r.TMPOS = "a@b.example";
  r.ARCHIVE = true;
  r.SCALE = "1:100";
  r.LOCATION = "SHELF";
  r.LOCATIONNOTE = "top";
  r.ONLINE = "Y";
  r.DBSOURCE = "MAIN";
  // 0.25 is exact in binary, so the double compares equal after the round trip.
  r.TIMETAKEN = 0.25;
  r.SEEDFILE = "seed.xlsx";
  r.DVUSER1 = "u1"; r.DVUSER2 = "u2"; r.DVUSER3 = "u3"; r.DVUSER4 = "u4"; r.DVUSER5 = "u5";
  r.DVUSER6 = "u6"; r.DVUSER7 = "u7"; r.DVUSER8 = "u8"; r.DVUSER9 = "u9"; r.DVUSER10 = "u10";
  r.CHECKED = "owner";
  r.VOLUME = "V1";
  r.ACTIVEWFID = "stale";
  return r;
}

// Saves the way the intake does: number, sheet and key come from the record.
bool save(docreg::Server& s, DocumentRecord& r, const std::string& action, std::string& note,
          const std::string& source = "MAIN") {
  // number and sheet start empty so that fnSaveDoc fills them from the record. The register
  // written follows the record's DBSOURCE, not the key passed in, as the import test shows.
  std::string number, sheet, key = "MAIN";
  r.DBSOURCE = source;
  return fnSaveDoc(s, number, sheet, action, key, r, note);
}

TEST_P(Register, EveryColumnSurvivesASaveAndARead) {
  DocumentRecord saved = full_record();
  std::string note;
  ASSERT_TRUE(save(server(), saved, "NEW", note)) << note;
  EXPECT_EQ(note, "");

  DocumentRecord read;
  std::string key = "";
  // The blank key and the padded sheet test the read's normalisation: "" comes back as "MAIN", and
  // " 01 " matches the stored "01".
  auto found = ReadRdb(server(), "SUB42/A", " 01 ", key, read);
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(*found);
  EXPECT_EQ(key, "MAIN");

  DocumentRecord expected = saved;
  expected.UI = 0;          // numbered by the table, not read
  expected.MOD1 = "";       // written, never read
  expected.ACTIVEWFID = ""; // the workflow system is off
  // On read, FullFileName is derived from FILEDESC joined with EXT.
  expected.FullFileName = "/store/P1/SUB42_01_A.XLSX";
  EXPECT_EQ(read, expected);

  // The raw row shows that MOD1 and ACTIVEWFID were written although the read drops them, and that
  // the table assigned UI.
  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T}");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text("MOD1"), "m");
  EXPECT_EQ(stored[0].text("ACTIVEWFID"), "stale");
  EXPECT_GT(stored[0].integer("UI"), 0);
}

TEST_P(Register, DefaultsFillEmptyFieldsOfTheCallersRecordAndTheRow) {
  DocumentRecord r;
  r.DWGNO = "D1";
  r.SHEETNO = "01";
  r.LOCATION = "   ";
  r.APPROVED = "YES";
  std::string note;
  // The action is matched without regard to case, so "new" saves. The save writes defaults back
  // into the caller's record, and the APPROVED value given as "YES" is left alone.
  ASSERT_TRUE(save(server(), r, "new", note)) << note;
  EXPECT_EQ(r.LOCATION, "ONLINE");
  EXPECT_EQ(r.LOCATIONNOTE, "n/a");
  EXPECT_EQ(r.APP, "INTERNAL");
  EXPECT_EQ(r.APPROVED, "YES");
  EXPECT_EQ(r.DATE, DateTime::empty_date());

  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T}");
  ASSERT_EQ(stored.size(), 1u);
  // These text columns are stored as "UNKNOWN" when the record leaves them empty.
  for (const char* col : {"DRAWINGREGISTER", "DRAWNBY", "CUSTOMER", "DRGTYPE", "NOTES"}) {
    EXPECT_EQ(stored[0].text(col), "UNKNOWN") << col;
  }
  EXPECT_EQ(stored[0].text("LOCATION"), "ONLINE");
  // Unset dates are stored as the empty date and not as Null.
  EXPECT_EQ(stored[0].datetime("DATE"), DateTime::empty_date());
  EXPECT_EQ(stored[0].datetime("ISSDATE"), DateTime::empty_date());
}

TEST_P(Register, RefusalsLeaveTheTableAsItWas) {
  DocumentRecord r = full_record();
  std::string note;
  ASSERT_TRUE(save(server(), r, "NEW", note));

  DocumentRecord again = full_record();
  again.TITLE = "changed";
  // A second NEW for the same number and sheet is refused with a note and changes nothing.
  EXPECT_FALSE(save(server(), again, "NEW", note));
  EXPECT_EQ(note, "An existing record for Document SUB42/A Sht. 01 was found");

  DocumentRecord missing = full_record();
  missing.DWGNO = "NOPE";
  note.clear();
  // An "Old" rewrite of a number that is not in the table is refused.
  EXPECT_FALSE(save(server(), missing, "Old", note));
  EXPECT_EQ(note, "Unable to find Document to Update NOPE Sht. 01");

  note.clear();
  EXPECT_FALSE(save(server(), again, "SAVE", note));  // not an action
  // After the three refusals, the single row still holds the first title.
  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T}");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text("TITLE"), "Extension to the rear");

  // A rewrite works, and a quote in the number is matched exactly.
  again.TITLE = "rewritten";
  note.clear();
  EXPECT_TRUE(save(server(), again, "OLD", note)) << note;
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}")[0].text("TITLE"), "rewritten");
  DocumentRecord quoted = full_record();
  // A number that contains a quote is stored and found exactly.
  quoted.DWGNO = "O'NEIL";
  EXPECT_TRUE(save(server(), quoted, "NEW", note));
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T} WHERE \"DWGNO\" = ?", {"O'NEIL"}).size(), 1u);

  // Invalid numbers: blanks passed in are not replaced from the record.
  std::string number = "  ", sheet = "01", key = "MAIN";
  // A blank number passed in is rejected and not replaced from the record. A record with no number
  // fails too, and each failure shows a box.
  EXPECT_FALSE(fnSaveDoc(server(), number, sheet, "NEW", key, quoted, note));
  DocumentRecord empty;
  EXPECT_FALSE(save(server(), empty, "NEW", note));
  ASSERT_EQ(f_.host.boxes.size(), 2u);
  EXPECT_EQ(f_.host.boxes[0].text, "An update of the Database failed due to an invalid Document Number");
}

// Two rows for one number and sheet are inserted directly, since a save would refuse the second.
TEST_P(Register, DuplicateRowsAreReportedNotMultiplied) {
  for (const char* title : {"first", "second"}) {
    insert("MAIN", "NEWMAIN", {{"DWGNO", "DUP"}, {"SHEETNO", "01"}, {"TITLE", title}});
  }
  DocumentRecord r;
  r.DWGNO = "DUP";
  r.SHEETNO = "01";
  r.TITLE = "new title";
  std::string note;
  // OLD with duplicates still rewrites the first row by UI. It returns false with a note and shows
  // no box, and the second row keeps its title.
  EXPECT_FALSE(save(server(), r, "OLD", note));
  EXPECT_EQ(note, "A duplicate record for Document DUP Sht. 01 was found");
  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T} ORDER BY \"UI\"");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].text("TITLE"), "new title");
  EXPECT_EQ(stored[1].text("TITLE"), "second");
  EXPECT_TRUE(f_.host.boxes.empty());

  // DELETE with duplicates deletes nothing and reports through a box instead of a note.
  EXPECT_FALSE(save(server(), r, "DELETE", note));
  ASSERT_EQ(f_.host.boxes.size(), 1u);
  EXPECT_EQ(f_.host.boxes[0].title, "Docvane - Duplicate Records");
  EXPECT_EQ(f_.host.boxes[0].text,
            "A duplicate record for drawing DUP Sht. 01 was found\nNotify you system administrator");
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}").size(), 2u);
}

TEST_P(Register, DeleteAndTheArchiveFlagFollowTheKey) {
  DocumentRecord r = full_record();
  std::string note;
  // Deleting a document that is not there still counts as done, and a delete under MAIN leaves
  // ARCHIVE false.
  EXPECT_TRUE(save(server(), r, "DELETE", note));  // nothing there: still done
  EXPECT_FALSE(r.ARCHIVE);
  // The same document is saved into both the ARCH and the MAIN register.
  ASSERT_TRUE(save(server(), r, "NEW", note, "ARCH"));
  ASSERT_TRUE(save(server(), r, "NEW", note, "MAIN"));
  // "NULL" under ARCH removes only the ARCH row and sets ARCHIVE true, and the MAIN row stays.
  EXPECT_TRUE(save(server(), r, "NULL", note, "ARCH"));
  EXPECT_TRUE(r.ARCHIVE);
  EXPECT_TRUE(rows("ARCH", "NEWMAIN", "SELECT * FROM {T}").empty());
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}").size(), 1u);
  // "Delete" under MAIN removes that row and clears ARCHIVE.
  EXPECT_TRUE(save(server(), r, "Delete", note, "MAIN"));
  EXPECT_FALSE(r.ARCHIVE);
  EXPECT_TRUE(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}").empty());
}

TEST_P(Register, ImportStandsForTheSystemDatabase) {
  DocumentRecord r;
  r.DWGNO = "SUB42/A";
  r.SHEETNO = "01";
  r.DBSOURCE = "import";
  std::string number, sheet, key = "ARCH", note;
  // DBSOURCE "import" sends the save to MAIN although the key passed in is ARCH. number, sheet and
  // key come back filled from the record, and the stored DBSOURCE reads "MAIN".
  ASSERT_TRUE(fnSaveDoc(server(), number, sheet, "NEW", key, r, note)) << note;
  EXPECT_EQ(number, "SUB42/A");
  EXPECT_EQ(sheet, "01");
  EXPECT_EQ(key, "MAIN");
  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T}");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text("DBSOURCE"), "MAIN");
  EXPECT_TRUE(rows("ARCH", "NEWMAIN", "SELECT * FROM {T}").empty());
}

TEST_P(Register, LongTextsAreCutAndAFailingSaveWritesNothing) {
  DocumentRecord r = full_record();
  r.TITLE = std::string(300, 'T');
  std::string note;
  // A 300-character title is stored cut to 255 characters.
  ASSERT_TRUE(save(server(), r, "NEW", note)) << note;
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}")[0].text("TITLE"), std::string(255, 'T'));

  // A table rule refuses one value: neither an insert nor a rewrite lands half-written.
  if (GetParam()) {
    exec("MAIN", "NEWMAIN", "ALTER TABLE {T} ADD CONSTRAINT no_boom CHECK (\"NOTES\" <> 'BOOM')");
  } else {
    exec("MAIN", "NEWMAIN",
         "CREATE TRIGGER no_boom BEFORE UPDATE ON {T} WHEN NEW.\"NOTES\" = 'BOOM' "
         "BEGIN SELECT RAISE(ABORT, 'NOTES refused'); END");
    exec("MAIN", "NEWMAIN",
         "CREATE TRIGGER no_boom_new BEFORE INSERT ON {T} WHEN NEW.\"NOTES\" = 'BOOM' "
         "BEGIN SELECT RAISE(ABORT, 'NOTES refused'); END");
  }
  r.TITLE = "rewritten";
  r.NOTES = "BOOM";
  note.clear();
  // The refused rewrite returns false with a note that starts with ":", and the title stays as it
  // was, so no part of the update lands.
  EXPECT_FALSE(save(server(), r, "OLD", note));
  EXPECT_EQ(note.rfind(":", 0), 0u) << note;
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}")[0].text("TITLE"), std::string(255, 'T'));
  r.DWGNO = "OTHER";
  // A refused NEW adds no row and shows the fnSaveDoc error box.
  EXPECT_FALSE(save(server(), r, "NEW", note));
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}").size(), 1u);
  ASSERT_FALSE(f_.host.boxes.empty());
  EXPECT_EQ(f_.host.boxes.back().title, "Docvane - Error in module fnSaveDoc");
}

// A register table with required columns the record has no field for (a site's own): the
// engine refuses each empty one by name, it gets a single blank and the save is made again;
// the note tells each refusal. A required column that is not text cannot take a blank: the
// save fails and writes nothing.
TEST_P(Register, RequiredTextColumnTheRecordLacksIsBlankedAndTheSaveMadeAgain) {
  // The identity column is written in each engine's own syntax, so UI is still filled by the
  // table.
  const std::string ui = GetParam() ? "\"UI\" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                                    : "\"UI\" INTEGER PRIMARY KEY AUTOINCREMENT";
  auto make_table = [&](const std::string& required) {
    exec("MAIN", "NEWMAIN", "DROP TABLE {T}");
    exec("MAIN", "NEWMAIN", "CREATE TABLE {T} (" + ui + ", \"DWGNO\" VARCHAR(100), \"SHEETNO\" VARCHAR(10), " +
                                "\"TITLE\" VARCHAR(255), " + required + ")");
  };
  // Two NOT NULL columns have no record field. Each refusal blanks that column with one space, and
  // the save is made again.
  make_table("\"SITECODE\" TEXT NOT NULL, \"SITEREF\" VARCHAR(30) NOT NULL");
  DocumentRecord r = full_record();
  std::string note;
  EXPECT_TRUE(save(server(), r, "NEW", note)) << note;
  auto stored = rows("MAIN", "NEWMAIN", "SELECT * FROM {T}");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text("SITECODE"), " ");
  EXPECT_EQ(stored[0].text("SITEREF"), " ");
  EXPECT_EQ(stored[0].text("TITLE"), "Extension to the rear");
  // The note lists each refusal as ":'NEWMAIN.<column>':", with SITECODE first.
  EXPECT_EQ(note.rfind(":'NEWMAIN.SITECODE':", 0), 0u) << note;
  EXPECT_NE(note.find(":'NEWMAIN.SITEREF':"), std::string::npos) << note;
  EXPECT_TRUE(f_.host.boxes.empty());

  // The rewrite leaves the columns it has no value for as they are.
  r.TITLE = "rewritten";
  note.clear();
  // The rewrite needs no retry, because the required columns already hold blanks and are not
  // written. The note therefore stays empty.
  EXPECT_TRUE(save(server(), r, "OLD", note)) << note;
  EXPECT_EQ(note, "");
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}")[0].text("TITLE"), "rewritten");

  // A required integer column cannot take a blank, so the save fails, adds no row and shows one
  // box.
  make_table("\"SITENO\" INTEGER NOT NULL");
  note.clear();
  EXPECT_FALSE(save(server(), r, "NEW", note));
  EXPECT_NE(note.find("NEWMAIN.SITENO"), std::string::npos) << note;
  EXPECT_TRUE(rows("MAIN", "NEWMAIN", "SELECT * FROM {T}").empty());
  ASSERT_EQ(f_.host.boxes.size(), 1u);
  EXPECT_EQ(f_.host.boxes[0].title, "Docvane - Error in module fnSaveDoc");
}

TEST_P(Register, ReadCompletesTheRecordAndLeavesItAloneWhenNothingIsFound) {
  // The padded texts and the lower-case "no" test trimming and defaults on read. The SCAN register
  // holds a second row for the same number and sheet.
  insert("MAIN", "NEWMAIN",
         {{"DWGNO", "R1"}, {"SHEETNO", "01"}, {"REV", 7}, {"APPROVED", "no"}, {"ISSUE", " issued "},
          {"CHECKED", " owner "}, {"TITLE", " t "}, {"FILEDESC", " /f/R1 "}, {"EXT", ".PDF "}});
  insert("SCAN", "NEWMAIN", {{"DWGNO", "R1"}, {"SHEETNO", "01"}, {"REV", 12}, {"APPROVED", " "}});
  server().settings.WORKFLOW = true;
  // Two workflow rows match "R1,01,MAIN" exactly. W3's document only contains that text, and it
  // must not be listed.
  insert("MAIN", "WORKFLOWDOCS", {{"DocId", "W2"}, {"Document", "R1,01,MAIN"}});
  insert("MAIN", "WORKFLOWDOCS", {{"DocId", "W1"}, {"Document", "R1,01,MAIN"}});
  insert("MAIN", "WORKFLOWDOCS", {{"DocId", "W3"}, {"Document", "XR1,01,MAIN"}});

  DocumentRecord r;
  // UI and MOD1 are preset so the test can show that a successful read replaces the whole record.
  r.UI = 5;
  r.MOD1 = "kept?";
  std::string key = "IMPORT";
  // "IMPORT" is normalised to "MAIN" and returned through key.
  ASSERT_TRUE(*ReadRdb(server(), "R1", "01", key, r));
  EXPECT_EQ(key, "MAIN");
  EXPECT_EQ(r.DBSOURCE, "MAIN");
  EXPECT_EQ(r.UI, 0);
  EXPECT_EQ(r.MOD1, "");
  EXPECT_EQ(r.REVDESCRIPTION, "07");
  EXPECT_EQ(r.APPROVED, "Not Approved");
  EXPECT_EQ(r.ISSUE, "ISSUED");
  EXPECT_EQ(r.CHECKED, " owner ");
  EXPECT_EQ(r.TITLE, "t");
  EXPECT_EQ(r.FullFileName, "/f/R1.PDF");
  EXPECT_EQ(r.DATE, DateTime::empty_date());  // Null date
  EXPECT_EQ(r.IREV, 0);
  // The ids come back as W1;W2, joined by ';' and not in insertion order, since W2 was inserted
  // first.
  EXPECT_EQ(r.ACTIVEWFID, "W1;W2");

  key = "SCAN";
  // In the SCAN read, REV 12 gives "12", a blank APPROVED gives "Not Approved", and no workflow
  // ids are listed.
  ASSERT_TRUE(*ReadRdb(server(), "R1", "01", key, r));
  EXPECT_EQ(r.REVDESCRIPTION, "12");
  EXPECT_EQ(r.APPROVED, "Not Approved");
  EXPECT_EQ(r.ACTIVEWFID, "");

  DocumentRecord before = r;
  key = "MAIN";
  // A miss returns false and leaves the record equal to its earlier value.
  EXPECT_FALSE(*ReadRdb(server(), "R2", "01", key, r));
  EXPECT_EQ(r, before);
  EXPECT_TRUE(f_.host.boxes.empty());
}

TEST_P(Register, CountersArePrefixedAndConsecutive) {
  insert("KRVDB", "COUNTERTBL", {{"MailCount", 41}, {"IssueCount", 0}, {"DNOCOUNT", 9}});
  server().settings.MailPrefix = "M  ";
  // MailCount 41 yields "M42" and then "M43": the counter is raised, and the trimmed prefix "M"
  // goes in front.
  EXPECT_EQ(*GetNumber(server(), "MAILREF"), "M42");
  EXPECT_EQ(*GetNumber(server(), "MAILREF"), "M43");
  EXPECT_EQ(*GetNumber(server(), "ISSUENO"), "1");
  EXPECT_EQ(*GetNumber(server(), "DNO"), "D10");
  // TreeCount is Null, so it counts from 0 and yields "1".
  EXPECT_EQ(*GetNumber(server(), "TREE"), "1");  // a Null counter counts from 0
  auto stored = rows("KRVDB", "COUNTERTBL", "SELECT * FROM {T}");
  EXPECT_EQ(stored[0].integer("MailCount"), 43);
  EXPECT_EQ(stored[0].integer("TreeCount"), 1);

  // "mailref" in lower case is not accepted. It changes no counter and writes its entry to
  // ErrorLog.txt.
  auto bad = GetNumber(server(), "mailref");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(rows("KRVDB", "COUNTERTBL", "SELECT * FROM {T}")[0].integer("MailCount"), 43);
  std::string errors = testing::read_file(f_.central() / "ErrorLog.txt");
  EXPECT_NE(errors.find("Dv2KModule.GetNumber"), std::string::npos);
  EXPECT_NE(errors.find("Reading Counter Table"), std::string::npos);

  exec("KRVDB", "COUNTERTBL", "DELETE FROM {T}");
  // With no counter row, GetNumber fails instead of returning the prefix on its own.
  EXPECT_FALSE(GetNumber(server(), "MAILREF").ok()) << "no row: no bare prefix";
}

TEST_P(Register, CountersNeverRepeatUnderConcurrentProcesses) {
  insert("KRVDB", "COUNTERTBL", {{"IssueCount", 0}});
  server().settings.IssuePrefix = "I";
  constexpr int kEach = 25;
  // Connections are closed before fork so that each child opens its own and no open handle is
  // shared across processes.
  close_connections();
  std::vector<pid_t> pids;
  for (int p = 0; p < 2; ++p) {
    // Each of the two children draws 25 numbers into its own file. _exit skips the parent's
    // teardown in the child, and exit code 3 marks a failed draw.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream out(f_.dir / ("drawn" + std::to_string(p)));
      for (int i = 0; i < kEach; ++i) {
        auto n = GetNumber(server(), "ISSUENO");
        if (!n) _exit(3);
        out << *n << "\n";
      }
      out.close();
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::set<std::string> drawn;
  for (int p = 0; p < 2; ++p) {
    std::ifstream in(f_.dir / ("drawn" + std::to_string(p)));
    for (std::string n; std::getline(in, n);) {
      EXPECT_EQ(n[0], 'I');
      drawn.insert(n);
    }
  }
  // 50 distinct numbers that include I1 and I50, and a final counter of 50, show that no number
  // was drawn twice.
  EXPECT_EQ(drawn.size(), 2u * kEach);
  EXPECT_TRUE(drawn.count("I1") && drawn.count("I50"));
  EXPECT_EQ(rows("KRVDB", "COUNTERTBL", "SELECT * FROM {T}")[0].integer("IssueCount"), 2 * kEach);
}

DOCREG_ENGINES(Register);

}  // namespace
}  // namespace vexra::docreg
