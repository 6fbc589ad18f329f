// Attachment expansion on real ZIP and cabinet files (zip_fixture, gcab, the LZX writer) and,
// for the time budget, on the fake extractor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fixtures/intake_context.h"
#include "intake/attachment_expansion.h"
#include "support/lzx_cab.h"
#include "support/zip_fixture.h"
#include "testing/fake_extractor.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::ErrorRow;
using testing::FakeExtractor;
using testing::IntakeFixture;
using testing::read_file;
using testing::write_file;

// The submission id is passed both as the record's SubID and as the third argument of
// subDecompressAttachment; the expected log lines start with it, and the work folder is
// f.work(kSub).
const std::string kSub = "SUB42";

// Builds a record as the attachment was saved. AttachID "ATT7" names the extraction folder and the
// ".CAB" copy the tests expect under the work folder. AttachName and OrigName both start as the
// bare file name, so a test can see which of them expansion rewrote.
AttachmentRecord saved_as(const std::string& path) {
  AttachmentRecord r;
  r.SubID = kSub;
  r.AttachID = "ATT7";
  r.AttachPath = path;
  r.AttachName = r.OrigName = fs::path(path).filename().string();
  return r;
}

// Lists only the top level, so a flattened archive shows its files directly. The names are sorted
// so that comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// gtest builds a new fixture object for each test, so each test starts with a fresh IntakeFixture.
class ExpansionTest : public ::testing::Test {
 protected:
  IntakeFixture f;
};

TEST_F(ExpansionTest, ZipKeepsItsNameAndPointsAtTheFirstFileByName) {
  auto zip = f.dir / "temp" / "DRAWINGS.ZIP";
  fs::create_directories(zip.parent_path());
  testing::write_zip(zip, {{"plans/z-last.pdf", "z"}, {"site/B plan.pdf", "b"}, {"a,first.pdf", "a"}});
  auto rec = saved_as(zip.string());
  auto ctx = f.context();

  // The call updates rec in place and returns the road taken, the outcome and the extracted files.
  auto out = subDecompressAttachment(ctx, rec, kSub);

  EXPECT_EQ(out.road, ExpansionRoad::zip);
  EXPECT_EQ(out.outcome, ExpansionOutcome::prepared);
  const fs::path dest = f.work(kSub) / "ATT7";
  // Folders flattened, unsafe names made safe on disk.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"B_plan.pdf", "a_first.pdf", "z-last.pdf"}));
  // The pick is a_first.pdf, although B_plan.pdf sorts before it in byte order, as the names_in
  // vector shows. The path moves to the extracted file while both names keep the archive's name.
  EXPECT_EQ(rec.AttachPath, (dest / "a_first.pdf").string());
  EXPECT_EQ(read_file(rec.AttachPath), "a");
  EXPECT_EQ(rec.AttachName, "DRAWINGS.ZIP");
  EXPECT_EQ(rec.OrigName, "DRAWINGS.ZIP");
  EXPECT_EQ(out.files.size(), 3u);
  EXPECT_FALSE(f.state.blnBadSubmission);
  EXPECT_TRUE(f.services.logged("SUB42:Decompressing attachments"));
}

// A safe name already taken gets a counter before its extension; a name without one (its
// folder's dot is no extension) gets it at the end.
TEST_F(ExpansionTest, SafeNamesThatCollideGetACounter) {
  auto zip = f.dir / "temp" / "DRAWINGS.ZIP";
  fs::create_directories(zip.parent_path());
  // "a b.pdf" and "a_b.pdf" both clean to a_b.pdf, and "v1.2/c d" and "c_d" both clean to c_d. The
  // counter starts at 2.
  testing::write_zip(zip, {{"a b.pdf", "1"}, {"a_b.pdf", "2"}, {"v1.2/c d", "3"}, {"c_d", "4"}});
  auto rec = saved_as(zip.string());
  auto ctx = f.context();
  ASSERT_EQ(subDecompressAttachment(ctx, rec, kSub).outcome, ExpansionOutcome::prepared);
  const fs::path dest = f.work(kSub) / "ATT7";
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"a_b.pdf", "a_b_2.pdf", "c_d", "c_d_2"}));
  // The contents show which entry loses the plain name: "a b.pdf" ends up as a_b_2.pdf and "v1.2/c
  // d" as c_d_2.
  EXPECT_EQ(read_file(dest / "a_b_2.pdf"), "1");
  EXPECT_EQ(read_file(dest / "c_d_2"), "3");
}

TEST_F(ExpansionTest, CabinetFirstFileWithCommaIsRecordedUnderItsCleanedName) {
  // `command -v` returns nonzero through the shell when gcab is not on the PATH, and the test is
  // skipped.
  if (std::system("command -v gcab >/dev/null 2>&1") != 0) GTEST_SKIP() << "gcab not installed";
  auto src = f.dir / "src";
  write_file(src / "PLAN,1.PDF", "plan");
  write_file(src / "SITE.PDF", "site");
  write_file(src / "PACK.CAB", "the cabinet's own name");
  auto cab = fs::path(f.settings.TEMPDIR) / "PACK.CAB";
  fs::create_directories(cab.parent_path());
  // The cabinet holds a member named exactly like itself, PACK.CAB, so the test can check that
  // such a member is dropped.
  ASSERT_EQ(std::system(("cd '" + src.string() + "' && gcab -c -z '" + cab.string() +
                         "' 'PLAN,1.PDF' SITE.PDF PACK.CAB").c_str()), 0);
  auto rec = saved_as(cab.string());
  auto ctx = f.context();

  auto out = subDecompressAttachment(ctx, rec, kSub);

  EXPECT_EQ(out.road, ExpansionRoad::cab);
  ASSERT_EQ(out.outcome, ExpansionOutcome::prepared);
  const fs::path dest = f.work(kSub) / "ATT7";
  // The cabinet is copied into the work folder as ATT7.CAB, beside the ATT7 extraction folder.
  EXPECT_TRUE(fs::exists(f.work(kSub) / "ATT7.CAB"));
  // The file named like the cabinet is dropped; the comma is a blank in the record and
  // a safe character on disk.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"PLAN_1.PDF", "SITE.PDF"}));
  // Unlike the plain-named cabinet below, OrigName here takes the cleaned member name instead of
  // keeping the cabinet's name.
  EXPECT_EQ(rec.AttachName, "PLAN 1.PDF");
  EXPECT_EQ(rec.OrigName, "PLAN 1.PDF");
  EXPECT_EQ(read_file(rec.AttachPath), "plan");
  EXPECT_TRUE(f.services.logged("SUB42:Expanding File PACK.CAB"));
  EXPECT_TRUE(f.services.logged("SUB42Expansion Success File PLAN,1.PDF"));
  EXPECT_EQ(f.services.pumps, 1);
}

TEST_F(ExpansionTest, LzxCabinetWithPlainNameKeepsTheCabinetAsOrigName) {
  // The record picks A.pdf over b.pdf. AttachName becomes the member name while OrigName stays
  // DOCS.CAB.
  auto cab = f.save("DOCS.CAB", testing::make_cab({{"b.pdf", "B"}, {"A.pdf", "A"}}));
  auto rec = saved_as(cab);
  auto ctx = f.context();

  auto out = subDecompressAttachment(ctx, rec, kSub);

  ASSERT_EQ(out.outcome, ExpansionOutcome::prepared);
  EXPECT_EQ(rec.AttachName, "A.pdf");
  EXPECT_EQ(rec.OrigName, "DOCS.CAB");
  EXPECT_EQ(read_file(rec.AttachPath), "A");
}

TEST_F(ExpansionTest, CabinetThatYieldsNoDocumentPointsAtItsFolder) {
  // The only member, only.cab, matches the cabinet's name apart from case and is dropped, so
  // nothing is left.
  auto cab = f.save("ONLY.CAB", testing::make_cab({{"only.cab", "itself"}}));
  auto rec = saved_as(cab);
  auto ctx = f.context();

  auto out = subDecompressAttachment(ctx, rec, kSub);

  EXPECT_EQ(out.outcome, ExpansionOutcome::empty);
  // Appending "" to a filesystem path adds a trailing separator, so the record points at the ATT7
  // folder itself.
  EXPECT_EQ(rec.AttachPath, (f.work(kSub) / "ATT7" / "").string());
  EXPECT_EQ(rec.AttachName, "");
  EXPECT_TRUE(f.services.logged("ERR:Expansion failure (SUB42) File ONLY.CAB"));
  EXPECT_FALSE(f.state.blnBadSubmission);
  // An empty cabinet is only logged. It writes no error row and does not mark the mail bad.
  EXPECT_TRUE(f.services.rows.empty());
}

TEST_F(ExpansionTest, BadArchivesMarkTheMailBadAndKeepTheSavedPath) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string description;
    ExpansionOutcome outcome;
  };
  // A real ZIP with a "../../" entry. The checks after the loop confirm that nothing was written
  // above the temporary folder.
  std::string traversal;
  {
    auto p = f.dir / "evil.zip";
    testing::write_zip(p, {{"../../escape.pdf", "x"}});
    traversal = read_file(p);
  }
  const std::vector<Case> cases{
      {"GARBAGE.ZIP", "this is no zip", "A unzipping failed ", ExpansionOutcome::bad},
      {"EVIL.ZIP", traversal, "A unzipping failed ", ExpansionOutcome::bad},
      {"BROKEN.CAB", "MSCF and then nothing", "A decompress failed ", ExpansionOutcome::bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all cases in the loop, so the flag and the error rows are reset
    // before each case.
    f.state.blnBadSubmission = false;
    f.services.rows.clear();
    auto rec = saved_as(f.save(c.name, c.bytes));
    // The copy is taken before the call because the expected error description ends with the path
    // as saved.
    const auto before = rec;
    auto ctx = f.context();

    auto out = subDecompressAttachment(ctx, rec, kSub);

    EXPECT_EQ(out.outcome, c.outcome);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_TRUE(f.state.blnBadSubmission);
    ASSERT_EQ(f.services.rows.size(), 1u);
    EXPECT_EQ(f.services.rows[0], (ErrorRow{"ATTACHMENT", c.description + before.AttachPath, kSub,
                                            "Submission Terminated"}));
    EXPECT_EQ(rec.AttachPath, before.AttachPath);
    EXPECT_EQ(rec.AttachName, before.AttachName);
  }
  EXPECT_FALSE(fs::exists(f.dir / "escape.pdf"));
  EXPECT_FALSE(fs::exists(f.dir / "temp" / "escape.pdf"));
}

TEST_F(ExpansionTest, CabinetOutOfTimeIsTimedOut) {
  FakeExtractor fake;
  // The failure is keyed on ATT7.CAB, not SLOW.CAB, so the extractor must be called on the work
  // copy named after AttachID.
  fake.fail("ATT7.CAB", Error(Errc::timeout, "time budget spent"));
  auto rec = saved_as(f.save("SLOW.CAB", "MSCF"));
  auto ctx = f.context(&fake);

  auto out = subDecompressAttachment(ctx, rec, kSub);

  EXPECT_EQ(out.outcome, ExpansionOutcome::timed_out);
  EXPECT_TRUE(f.state.blnBadSubmission);
  ASSERT_EQ(f.services.rows.size(), 1u);
  // The record is left unchanged on failure, so rec.AttachPath here is still the saved path.
  EXPECT_EQ(f.services.rows[0].description, "A decompress timed out " + rec.AttachPath);
  EXPECT_EQ(f.services.rows[0].action, "Submission Terminated");
}

TEST_F(ExpansionTest, PlainFilesAreCopiedUnderASafeName) {
  auto rec = saved_as(f.save("MY PLAN (1).PDF", "pdf"));
  auto ctx = f.context();

  auto out = subDecompressAttachment(ctx, rec, kSub);

  EXPECT_EQ(out.road, ExpansionRoad::copy);
  EXPECT_EQ(out.outcome, ExpansionOutcome::prepared);
  // Each blank and bracket becomes an underscore: "MY PLAN (1).PDF" gives MY_PLAN__1_.PDF. The
  // copy lies directly in the work folder, not under ATT7.
  EXPECT_EQ(rec.AttachPath, (f.work(kSub) / "MY_PLAN__1_.PDF").string());
  EXPECT_EQ(rec.AttachName, "MY PLAN (1).PDF");
  EXPECT_EQ(read_file(rec.AttachPath), "pdf");
}

TEST_F(ExpansionTest, RoadIsChosenByTheLastFourCharacters) {
  FakeExtractor fake;
  fake.add_archive("lower.zip", {{"x.pdf", "x"}});
  struct Case {
    std::string path;
    ExpansionRoad road;
    ExpansionOutcome outcome;
  };
  // "/a.Z" ends in "/a.Z", which names no road, and it is never saved. "lower.zip" ends in ".zip"
  // and takes the zip road despite its case. "NEWER.ZIPX" ends in "ZIPX" and is only copied.
  const std::vector<Case> cases{
      {"/a.Z", ExpansionRoad::none, ExpansionOutcome::left_as_saved},
      {f.save("lower.zip", "zip"), ExpansionRoad::zip, ExpansionOutcome::prepared},
      {f.save("NEWER.ZIPX", "zipx"), ExpansionRoad::copy, ExpansionOutcome::prepared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto rec = saved_as(c.path);
    // Each case gets a fresh context over the same fake, which holds the listing for lower.zip.
    auto ctx = f.context(&fake);
    auto out = subDecompressAttachment(ctx, rec, kSub);
    EXPECT_EQ(out.road, c.road);
    EXPECT_EQ(out.outcome, c.outcome);
    if (c.road == ExpansionRoad::none) {
      EXPECT_EQ(rec, saved_as(c.path));
    }
  }
}

TEST_F(ExpansionTest, OtherFailuresAbortWithTheRecordUnchanged) {
  struct Case {
    std::string what;
    std::string path;
    std::string tempdir;
  };
  const std::vector<Case> cases{
      {"missing file", (f.dir / "temp" / "GONE.PDF").string(), f.settings.TEMPDIR},
      {"missing cabinet", (f.dir / "temp" / "GONE.CAB").string(), f.settings.TEMPDIR},
      {"no temporary folder", f.save("A.PDF", "a"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.services.rows.clear();
    // The first two cases copied the fixture's TEMPDIR when the vector was built, so only the
    // third case empties it.
    f.settings.TEMPDIR = c.tempdir;
    auto rec = saved_as(c.path);
    auto ctx = f.context();

    auto out = subDecompressAttachment(ctx, rec, kSub);

    EXPECT_EQ(out.outcome, ExpansionOutcome::aborted);
    EXPECT_EQ(rec, saved_as(c.path));
    ASSERT_EQ(f.services.rows.size(), 1u);
    EXPECT_EQ(f.services.rows[0].type, "EMAIL ATTACHMENTS");
    EXPECT_EQ(f.services.rows[0].action, "Submission Aborted");
    // rfind with position 0 tests whether the description starts with this text.
    EXPECT_EQ(f.services.rows[0].description.rfind("There was a problem with the attachments .", 0), 0u);
    // Unlike a bad archive, an aborted expansion leaves the mail unmarked.
    EXPECT_FALSE(f.state.blnBadSubmission);
  }
}

}  // namespace
}  // namespace vexra::intake
