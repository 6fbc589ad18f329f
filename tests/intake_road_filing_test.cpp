// The submission table and the register filing on both stacks' databases.
#include <gtest/gtest.h>

#include "docreg/register_write.h"
#include "intake/filing.h"
#include "intake/server_services.h"
#include "intake/submission_table.h"
#include "intake_road_site.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::Stack;

// Builds a map entry with only AppField and Value set; SaveSubTable is expected to treat AppField
// as the column to write and Value as what goes in it.
store::SubFieldRecord entry(std::string app, std::string value) {
  store::SubFieldRecord f;
  f.AppField = std::move(app);
  f.Value = std::move(value);
  return f;
}

// Runs on both stacks, with a table of its own (SUBT) whose narrow and numeric columns show
// truncation, type refusal and unknown columns.
class IntakeFilingTest : public testing::RoadSite {
 protected:
  void make_table() {
    // Opening the table before it exists gives the connection and the quoted name that the CREATE
    // statement needs.
    auto t = core::OpenDBTable(f_.server, "SUBT", "VEXRA");
    ASSERT_TRUE(t.ok());
    // NAME takes 5 characters, so "Jo Bloggs" (9) is expected back as "Jo Bl"; PAID is SMALLINT,
    // so "True" is expected back as "-1" and "perhaps" is refused.
    auto made = t->conn().execute("CREATE TABLE " + t->quoted() +
                                  " (\"SUBID\" VARCHAR(50), \"NAME\" VARCHAR(5), \"PAID\" SMALLINT, \"NOTE\" VARCHAR(100))");
    ASSERT_TRUE(made.ok()) << made.error().message;
  }
  // One services object, built over the fixture's server with a null second argument, shared by
  // each SaveSubTable call and by server_context.
  ServerServices services_{f_.server, nullptr};
};

TEST_P(IntakeFilingTest, SubmissionTableWritesWhatFitsAndSkipsTheRest) {
  make_table();
  // The entry with an empty AppField appears in neither skipped nor truncated, "NO_SUCH" names no
  // column, and "note" reaches the NOTE column despite its case, after "first" has.
  std::vector<store::SubFieldRecord> map = {entry("NAME", "Jo Bloggs"), entry("PAID", "True"), entry("", "x"),
                                            entry("NOTE", "first"), entry("NO_SUCH", "y"), entry("note", "second")};
  // The first save for SUB7 inserts a row, so added is true.
  auto w = SaveSubTable(f_.server, services_, "SUBT", "SUB7", map);
  ASSERT_TRUE(w.ok()) << w.error().message;
  EXPECT_TRUE(w->added);
  EXPECT_EQ(w->skipped, (std::vector<std::string>{"NO_SUCH"}));
  EXPECT_EQ(w->truncated, (std::vector<std::string>{"NAME"}));
  // The column is asked for in lower case here, so the lookup is expected to ignore case as the
  // save does.
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "name"), "Jo Bl");
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "PAID"), "-1");
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "NOTE"), "second");  // the later entry wins
  EXPECT_FALSE(rows("VEXRA", "ERRORLOG", "\"ERRORDESCRIPTION\" = ?", {"Error Saving field NO_SUCH"}).empty());

  // Written again: the row is updated; a value its column cannot take is skipped alone.
  map[0].Value = "Ann";
  // SMALLINT cannot take "perhaps", so on this second save PAID keeps its -1 while NAME changes to
  // "Ann".
  map[1].Value = "perhaps";
  w = SaveSubTable(f_.server, services_, "SUBT", "SUB7", map);
  ASSERT_TRUE(w.ok());
  // The second save updates the existing SUB7 row rather than adding one, as the count of 1 below
  // confirms.
  EXPECT_FALSE(w->added);
  EXPECT_EQ(rows("VEXRA", "SUBT").size(), 1u);
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "NAME"), "Ann");
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "PAID"), "-1");

  // A missing row, a missing column and a missing table each read back as an empty string, while
  // saving to a missing table fails outright.
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB8", "NAME"), "");
  EXPECT_EQ(GetSubTableValue(f_.server, "SUBT", "SUB7", "NO_SUCH"), "");
  EXPECT_EQ(GetSubTableValue(f_.server, "NO_TABLE", "SUB7", "NAME"), "");
  EXPECT_FALSE(SaveSubTable(f_.server, services_, "NO_TABLE", "SUB7", map).ok());
}

// A number already in the register belongs to someone else: the attachment is not filed,
// not linked, and the other document's row and stored file stay as they were.
TEST_P(IntakeFilingTest, AttachmentWhoseNumberIsTakenIsNeitherStoredNorLinked) {
  // A document numbered SUB9-1-5/A, sheet 01, is registered in MAIN with a stored file of its own,
  // so that the attachment below collides with it.
  docreg::DocumentRecord other;
  other.DWGNO = "SUB9-1-5/A";
  other.SHEETNO = "01";
  other.TITLE = "Someone else's";
  other.DBSOURCE = "MAIN";
  std::string n, s, key = "MAIN", note;
  ASSERT_TRUE(docreg::fnSaveDoc(f_.server, n, s, "NEW", key, other, note)) << note;
  // Named as the store would name that document: number with slashes as dashes, then sheet and
  // revision.
  testing::write_file(storage_ / "SUB9-1-5_01_A.PDF", "theirs");

  IntakeContext ctx = server_context(f_.server, services_);
  const fs::path mine = f_.dir / "temp" / "mine.pdf";
  testing::write_file(mine, "mine");
  // Sized 3 with only indexes 1 and 2 filled; slot 0 stays default.
  AttachmentRecords atts(3);
  std::vector<docreg::DocumentRecord> docs(3);
  for (int i : {1, 2}) {
    atts[i].AttachID = "ATT" + std::to_string(i);
    atts[i].SubID = "SUB9";
    atts[i].AttachPath = mine.string();
    docs[i].SHEETNO = "01";
    docs[i].REVDESCRIPTION = "A";
  }
  // With revision A this gives SUB9-1-5/A, the number the other document already holds.
  docs[1].DWGNO = "SUB9-1-5";  // taken
  docs[2].DWGNO = "SUB9-2-6";
  // This path is never written, so attachment 2 is expected under missing rather than failed.
  atts[2].AttachPath = (f_.dir / "temp" / "gone.pdf").string();  // not in place
  docreg::DocumentRecord sheet;
  sheet.DWGNO = "SUB9/A";
  sheet.SHEETNO = "01";

  // Expected: nothing filed, index 1 failed, index 2 missing, no FOLDERTBL link, and the other
  // document's file and TITLE unchanged.
  auto out = subRegisterAttachMents(f_.server, ctx, "SUB9", "P1", "", 0, 0, 2, sheet, atts, docs, storage_.string(), 0);
  EXPECT_TRUE(out.filed.empty());
  EXPECT_EQ(out.failed, (std::vector<int>{1}));
  EXPECT_EQ(out.missing, (std::vector<int>{2}));
  EXPECT_EQ(testing::read_file(storage_ / "SUB9-1-5_01_A.PDF"), "theirs");
  EXPECT_TRUE(rows("MAIN", "FOLDERTBL").empty());
  auto theirs = rows("MAIN", "NEWMAIN", "\"DWGNO\" = ?", {"SUB9-1-5/A"});
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].text("TITLE"), "Someone else's");
}

// By these cases: a dot then 1 to 10 ASCII letters or digits; ".ABCDEFGHIJ" has 10 and passes,
// ".ABCDEFGHIJK" has 11 and fails, as do a missing dot, a space, a slash or a non-ASCII letter.
TEST(PlainExtensions, OnlyShortLettersAndDigits) {
  for (const char* ok : {".PDF", ".x", ".dwg2", ".ABCDEFGHIJ"}) EXPECT_TRUE(is_plain_extension(ok)) << ok;
  for (const char* bad : {"", ".", "PDF", ".P DF", ".p/f", "./..", ".ABCDEFGHIJK", ".é"}) {
    EXPECT_FALSE(is_plain_extension(bad)) << bad;
  }
}

// Each fixture test runs once per stack, named SQLite or PostgreSQL after it.
INSTANTIATE_TEST_SUITE_P(Stacks, IntakeFilingTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "SQLite" : "PostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
