// File copy into storage folders, folder links and projects.
#include <sys/stat.h>

#include "docreg/file_copy.h"
#include "docreg/folders.h"
#include "docreg/projects.h"
#include "docreg_site.h"
#include "platform/files/atomic_file.h"
#include "support/scoped_umask.h"

namespace vexra::docreg {
namespace {

namespace fs = std::filesystem;
using testing::DocregFixture;
using testing::read_file;
using testing::write_file;

// The fourth argument lets subFileCopy create a missing folder and the fifth lets it replace an
// existing file, as the calls below check.
TEST(FileCopy, OutcomesAndOverwrite) {
  DocregFixture f;
  fs::path src = f.dir / "in" / "a.pdf";
  write_file(src, "new content");
  fs::path dst = f.dir / "store" / "deep" / "x.pdf";

  // A missing folder is an error unless it may be made.
  auto refused = subFileCopy(f.server, src, dst, false, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_EQ(*subFileCopy(f.server, src, dst, true, false), CopyOutcome::copied);
  EXPECT_EQ(read_file(dst), "new content");

  write_file(dst, "old");
  EXPECT_EQ(*subFileCopy(f.server, src, dst, false, false), CopyOutcome::kept_existing);
  EXPECT_EQ(read_file(dst), "old");
  EXPECT_EQ(*subFileCopy(f.server, src, dst, false, true), CopyOutcome::copied);
  EXPECT_EQ(read_file(dst), "new content");

  // A missing source is an outcome, not an error, even with both flags set, and it leaves the
  // stored file as it was.
  EXPECT_EQ(*subFileCopy(f.server, f.dir / "in" / "missing.pdf", dst, true, true),
            CopyOutcome::source_missing);
  EXPECT_EQ(read_file(dst), "new content");
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(dst.parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A work copy goes into storage without a second write of its data, never over a stored
// file, and stays stored when the work folder goes.
TEST(FileCopy, WorkCopyIsPlacedOnceAndOutlivesItsFolder) {
  DocregFixture f;
  const fs::path work = f.dir / "work";
  write_file(work / "a.pdf", "drawing");
  const fs::path dst = f.dir / "store" / "deep" / "x.pdf";
  EXPECT_EQ(*place_work_copy(f.server, work / "a.pdf", dst), CopyOutcome::copied);
  struct stat a {}, b {};
  ASSERT_EQ(::stat((work / "a.pdf").c_str(), &a), 0);
  ASSERT_EQ(::stat(dst.c_str(), &b), 0);
  // Equal inode numbers show that the stored file is the same file as the work copy, not a second
  // copy of its bytes.
  EXPECT_EQ(a.st_ino, b.st_ino);

  write_file(work / "b.pdf", "another");
  // A stored file is not replaced: a different source gives kept_existing.
  EXPECT_EQ(*place_work_copy(f.server, work / "b.pdf", dst), CopyOutcome::kept_existing);
  EXPECT_EQ(*place_work_copy(f.server, work / "none.pdf", dst), CopyOutcome::source_missing);
  // Removing the work folder removes only its directory entries; the stored name still reaches the
  // data.
  fs::remove_all(work);
  EXPECT_EQ(read_file(dst), "drawing");
}

// Whatever mode the source has (a part saved from a mail is private), a stored file gets
// the one the process umask gives, by every way a file reaches storage.
TEST(FileCopy, StoredFilesTakeTheModeTheUmaskGives) {
  DocregFixture f;
  // With umask 027 a new file gets 0666 & ~027 = 0640, which the loop at the end expects.
  testing::ScopedUmask mask(027);
  const fs::path work = f.dir / "work";
  for (const char* name : {"a.pdf", "b.pdf"}) {
    write_file(work / name, name);
    // Sources at 0600 and, below, 0777 show that the stored mode does not follow the source.
    fs::permissions(work / name, fs::perms::owner_read | fs::perms::owner_write);
  }
  write_file(work / "c.pdf", "c");
  fs::permissions(work / "c.pdf", fs::perms::all);
  const fs::path store = f.dir / "store";
  ASSERT_EQ(*subFileCopy(f.server, work / "a.pdf", store / "A.PDF", true, false), CopyOutcome::copied);
  ASSERT_EQ(*place_work_copy(f.server, work / "b.pdf", store / "B.PDF"), CopyOutcome::copied);
  ASSERT_EQ(*subFileCopy(f.server, work / "c.pdf", store / "C.PDF", true, true), CopyOutcome::copied);
  // The atomic writer is held to the same mode as the copies.
  ASSERT_TRUE(platform::files::write_file_atomic(store / "D.XLSX", "book").ok());
  for (const char* name : {"A.PDF", "B.PDF", "C.PDF", "D.XLSX"}) EXPECT_EQ(testing::mode_of(store / name), 0640u) << name;
}

TEST(FileCopy, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  DocregFixture f;
  fs::path src = f.dir / "a.pdf";
  write_file(src, "x");
  fs::path locked = f.dir / "locked";
  fs::create_directories(locked);
  // At 0500 the folder can be listed and entered but not written.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto r = subFileCopy(f.server, src, locked / "a.pdf", false, true);
  // Write permission is given back right after the call and before any check, so the folder can be
  // removed afterwards.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(locked / "a.pdf"));
}

using Folders = testing::DocregSite;

// A fixed DateTime whose text form ProjectRows expects in DeliveryDate.
platform::db::Value db_date() { return platform::db::Value(platform::db::DateTime{2026, 5, 1}); }

TEST_P(Folders, OwnRowsLinksAndDeletion) {
  ASSERT_TRUE(CreateFolder(server(), "SUB42/A", "01", "P1", "MAIN").ok());
  // A second CreateFolder for the same document succeeds but leaves the first project on the own
  // row, as all[3] shows.
  ASSERT_TRUE(CreateFolder(server(), "SUB42/A", "01", "OTHER", "MAIN").ok());  // already a folder
  // Blank, one-blank and MAIN keys all store MAIN sources, and the three calls leave a single link
  // row.
  for (const char* key : {"", " ", "MAIN"}) {
    ASSERT_TRUE(Addtofold(server(), "SUB42/A", "01", key, "DOC1", "01", key).ok());
  }
  ASSERT_TRUE(Addtofold(server(), "SUB42/A", "01", "MAIN", "DOC2", "01", "ARCH").ok());
  // A link from a document that is not a folder is still stored, and no own row is made for
  // NOFOLDER.
  ASSERT_TRUE(Addtofold(server(), "NOFOLDER", "01", "MAIN", "DOC1", "01", "MAIN").ok());

  // Sorted by parent, then child: NOFOLDER's link, SUB42/A to DOC1, SUB42/A to DOC2, then
  // SUB42/A's own row.
  auto all = rows("MAIN", "FOLDERTBL", "SELECT * FROM {T} ORDER BY \"FDWGNO\", \"CDWGNO\"");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].text("CDWGNO"), "DOC1");
  EXPECT_EQ(all[1].text("FDBSOURCE"), "MAIN");
  EXPECT_EQ(all[1].text("CDBSOURCE"), "MAIN");
  EXPECT_EQ(all[1].text("Fproject"), "");
  EXPECT_EQ(all[2].text("CDBSOURCE"), "ARCH");
  EXPECT_EQ(all[3].text("CDWGNO"), "SUB42/A");  // the own row
  EXPECT_EQ(all[3].text("Fproject"), "P1");

  ASSERT_TRUE(CreateFolder(server(), "SUB42/A", "01", "P1", "ARCH").ok());
  EXPECT_TRUE(*fnHasDwgGotChildren(server(), "SUB42/A", "01", "MAIN"));
  // Having a link counts as having children even without an own folder row.
  EXPECT_TRUE(*fnHasDwgGotChildren(server(), "NOFOLDER", "01", "MAIN"));
  EXPECT_FALSE(*fnHasDwgGotChildren(server(), "DOC1", "01", "MAIN"));

  // Both links with DOC1 as child go, leaving the DOC2 link and the own row.
  ASSERT_TRUE(DeleteChildLinks(server(), "DOC1", "01").ok());
  EXPECT_EQ(rows("MAIN", "FOLDERTBL", "SELECT * FROM {T}").size(), 2u);
  // Removes every remaining MAIN row whose folder is SUB42/A, the own row included, while the ARCH
  // row stays.
  ASSERT_TRUE(DeleteFolderLinks(server(), "SUB42/A", "01").ok());
  EXPECT_TRUE(rows("MAIN", "FOLDERTBL", "SELECT * FROM {T}").empty());
  EXPECT_FALSE(*fnHasDwgGotChildren(server(), "SUB42/A", "01", "MAIN"));
  EXPECT_EQ(rows("ARCH", "FOLDERTBL", "SELECT * FROM {T}").size(), 1u) << "the archive is untouched";
}

TEST_P(Folders, ProjectRows) {
  insert("KRVDB", "PROJECTBL",
         {{"Project", "P1"}, {"Description", "Planning  "}, {"Path", " /store/p1 "},
          {"WORKFLOW", "PLANWF"}, {"ENABLED", true}, {"MANAGER", "boss"},
          {"DELIVERYDATE", db_date()}});
  insert("KRVDB", "PROJECTBL", {{"Project", "EMPTY"}});

  // Description and Path come back trimmed, while the project name itself must match exactly.
  auto p = GetProjectInfo(server(), "P1");
  ASSERT_TRUE(p.ok() && *p);
  EXPECT_EQ((*p)->Description, "Planning");
  EXPECT_EQ((*p)->Path, "/store/p1");
  EXPECT_EQ((*p)->Workflow, "PLANWF");
  EXPECT_TRUE((*p)->Enabled);
  EXPECT_EQ((*p)->DeliveryDate, "2026-05-01");

  auto empty = GetProjectInfo(server(), "EMPTY");
  ASSERT_TRUE(empty.ok() && *empty) << "a Null ENABLED still finds the row";
  EXPECT_FALSE((*empty)->Enabled);
  EXPECT_EQ((*empty)->Path, "");
  EXPECT_FALSE(*GetProjectInfo(server(), "P1 "));  // the name is matched untrimmed
  EXPECT_FALSE(*GetProjectInfo(server(), "NONE"));
  // None of the lookups, including the failed ones, showed a message box.
  EXPECT_TRUE(f_.host.boxes.empty());
}

DOCREG_ENGINES(Folders);

}  // namespace
}  // namespace vexra::docreg
