/*
 * Checks the file and process routines against real files in temporary folders. A scripted ui host
 * records every box it is asked to show and counts pumps, and a scripted runner records argument
 * lists instead of starting programs. Most tests are tables: each case builds its files, calls one
 * routine, then compares sorted folder listings, returned error codes and box texts. Outputs are
 * preset to sentinels such as "stale", "old" or 99, so an output the routine leaves alone can be
 * seen. Tests that need a permission denial skip under root, and they restore owner permissions
 * before checking results.
 */
#include "core/file_routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "support/services.h"
#include "testing/scripted_host.h"
#include "testing/scripted_runner.h"

namespace vexra::core {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::Icon;
using vexra::testing::ScriptedHost;
using vexra::testing::read_file;
using vexra::testing::TempDir;
using vexra::testing::write_file;

// Clears all three write bits. Once the owner bit is gone, fnDeleteFile and DeleteFiles treat the
// file as read-only.
void make_read_only(const fs::path& p) {
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Lists only direct entries, so a subfolder shows up as its name alone. The names are sorted so
// the comparisons do not depend on the order in which the system lists them.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FnFileExists, AnswersAndExplains) {
  TempDir dir;
  write_file(dir / "empty.txt", "");
  // A link that points to itself cannot be resolved, so reading its metadata fails with the loop
  // error rather than a missing-file result.
  fs::create_symlink(dir / "loop", dir / "loop");
  struct Case {
    fs::path path;
    bool exists;
    std::string error;
  } cases[] = {
      {dir / "empty.txt", true, ""},
      {dir.path(), true, ""},
      {dir / "missing.txt", false, ""},
      {dir / "empty.txt" / "below", false, ""},
      {"", false, "Unable to access file:"},
      {dir / "loop", false, "Too many levels of symbolic links"},
  };
  // An existing empty file and a folder both count. A path below a regular file reports "" just as
  // a missing path does. The empty path gets the access text with nothing appended.
  for (const auto& c : cases) {
    // The error is preset, so the expected "" proves the routine clears it for a missing path.
    std::string error = "stale";
    EXPECT_EQ(fnFileExists(c.path, &error), c.exists) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST(FnFileExists, DeniedAccessSaysSo) {
  // Root bypasses permission checks, so no denial could be produced.
  if (::geteuid() == 0) GTEST_SKIP() << "root is never denied";
  TempDir dir;
  write_file(dir / "locked" / "f.txt", "x");
  // With no permissions on the folder its entries cannot be reached, so reading f.txt is denied
  // rather than missing.
  fs::permissions(dir / "locked", fs::perms::none);
  std::string error;
  EXPECT_FALSE(fnFileExists(dir / "locked" / "f.txt", &error));
  EXPECT_EQ(error, "Unable to access file:" + (dir / "locked" / "f.txt").string());
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(CheckFileExists, MatchesWildcardsInTheLastLevel) {
  TempDir dir;
  write_file(dir / "KRVDB.MDB", "");
  write_file(dir / ".hidden.mdb", "");
  fs::create_directory(dir / "folder.mdb");
  struct Case {
    std::string pattern;
    std::size_t found;
  } cases[] = {
      {(dir / "KRVDB.MDB").string(), 9},
      {(dir / "krvdb.mdb").string(), 9},
      {(dir / "*.MDB").string(), 9},
      {(dir / "KRV??.*").string(), 9},
      {(dir / "hidden*").string(), 0},
      {(dir / "folder.*").string(), 0},
      {(dir / "absent" / "*.MDB").string(), 0},
      {(dir / "[K]RVDB.MDB").string(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckFileExists(c.pattern), c.found) << c.pattern;
}

// "/a.dir/b" gives "" because a "/" follows the dot. A dotted name such as ".profile" is all
// extension.
TEST(PathSplitting, SplitsPosixPaths) {
  struct Ext {
    std::string path, ext;
  } exts[] = {{"/a/b.txt", ".txt"}, {"/a.dir/b", ""}, {"name", ""}, {"a.b.c", ".c"}, {"/a/.profile", ".profile"}};
  for (const auto& c : exts) EXPECT_EQ(fnGetFileExtension(c.path), c.ext) << c.path;

  struct Split {
    std::string path, ext;
    std::size_t index;
  } splits[] = {
      {"report.PDF", ".PDF", 6},
      {"noext", "old", 99},
      {"", "", 99},
      {"/a.dir/b", ".dir/b", 2},
  };
  // SplitExtension ignores "/", so "/a.dir/b" yields ".dir/b" at index 2. "noext" keeps both
  // sentinels, and "" clears only the extension.
  for (const auto& c : splits) {
    std::string ext = "old";
    std::size_t index = 99;
    SplitExtension(c.path, ext, index);
    EXPECT_EQ(ext, c.ext) << c.path;
    EXPECT_EQ(index, c.index) << c.path;
  }

  struct Folder {
    std::string path, folder, name, upper_folder, upper_name;
  } folders[] = {
      {"/a/b.txt", "/a/", "b.txt", "/A", "B.TXT"},
      {"/b.txt", "/", "b.txt", "", "B.TXT"},
      {"/a/dir/", "/a/dir/", "", "/A/DIR", ""},
      {"b.txt", "old", "old", "old", "old"},
  };
  // "/b.txt" leaves the upper-cased folder empty because its form drops the separator. "/a/dir/"
  // gives an empty name. A path without "/" leaves all four outputs at "old".
  for (const auto& c : folders) {
    std::string folder = "old", name = "old";
    SplitFilePath(c.path, folder, name);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    folder = name = "old";
    SplitPathUpper(c.path, folder, name);
    EXPECT_EQ(folder, c.upper_folder) << c.path;
    EXPECT_EQ(name, c.upper_name) << c.path;
  }

  // A 40000-character level checks that no 16-bit length limit cuts the path.
  std::string long_path = "/" + std::string(40000, 'd') + "/file.name.ext";
  std::string folder, name;
  SplitFilePath(long_path, folder, name);
  EXPECT_EQ(name, "file.name.ext");
  EXPECT_EQ(fnGetFileExtension(long_path), ".ext");
}

TEST(MakePath, MakesOnlyLevelsFollowedBySeparator) {
  TempDir dir;
  const std::string root = dir.path().string();
  struct Case {
    std::string path;
    std::vector<std::string> made, not_made;
  } cases[] = {
      {root + "/a/b/c.txt", {"a", "a/b"}, {"a/b/c.txt"}},
      {root + "/x/y/", {"x", "x/y"}, {}},
      {"  " + root + "/s/t/  ", {"s", "s/t"}, {}},
      {root + "//d//e/", {"d", "d/e"}, {}},
  };
  // The last level "c.txt" is never made. Spaces around the path are trimmed, and doubled
  // separators neither add empty levels nor fail.
  for (const auto& c : cases) {
    ScriptedHost host;
    ASSERT_TRUE(MakePath(host, c.path).ok()) << c.path;
    EXPECT_TRUE(host.boxes.empty());
    for (const auto& m : c.made) EXPECT_TRUE(fs::is_directory(dir / m)) << m;
    for (const auto& m : c.not_made) EXPECT_FALSE(fs::exists(dir / m)) << m;
  }
}

// The level "file/sub" fails because "file" is a regular file. The box joins the level, a newline,
// the system's message and the fixed tail with no space between them. The routine stops there, so
// "deeper" is never tried and only one box is shown.
TEST(MakePath, LevelThatIsAFileStopsWithTheBox) {
  TempDir dir;
  write_file(dir / "file", "x");
  ScriptedHost host;
  auto s = MakePath(host, (dir / "file").string() + "/sub/deeper/");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, Errc::io);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text,
            "Unable create path " + (dir / "file").string() + "/sub\nNot a directoryYou may not have the rights");
  EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

// A read-only file, a folder and a missing path all return false, and the first two stay in place.
TEST(FnDeleteFile, DeletesOnlyWritableFiles) {
  TempDir dir;
  write_file(dir / "plain.txt", "x");
  write_file(dir / "ro.txt", "x");
  make_read_only(dir / "ro.txt");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(fnDeleteFile(dir / "plain.txt"));
  EXPECT_FALSE(fs::exists(dir / "plain.txt"));
  EXPECT_FALSE(fnDeleteFile(dir / "ro.txt"));
  EXPECT_TRUE(fs::exists(dir / "ro.txt"));
  EXPECT_FALSE(fnDeleteFile(dir / "folder"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(fnDeleteFile(dir / "missing.txt"));
}

TEST(DeleteFiles, BaseNameIsLiteralAndOnlyTheExtensionIsAWildcard) {
  struct Case {
    std::string base;
    std::vector<std::string> left;
  } cases[] = {
      {"DOC*1", {"DOC1.pdf", "DOC11.pdf", "DOC[1].pdf", "DOCx1.pdf", "DOCx1.txt", "OTHER.dwg", "sub"}},
      {"DOC[1]", {"DOC*1.dwg", "DOC*1.pdf", "DOC1.pdf", "DOC11.pdf", "DOCx1.pdf", "DOCx1.txt", "OTHER.dwg",
                  "doc*1.PDF", "sub"}},
      {"docx1", {"DOC*1.dwg", "DOC*1.pdf", "DOC1.pdf", "DOC11.pdf", "DOC[1].pdf", "OTHER.dwg", "doc*1.PDF",
                 "sub"}},
  };
  // Each case rebuilds the same nine files. "DOC*1" removes its three files, including the
  // read-only one even without force and "doc*1.PDF" regardless of case, but none of DOC1, DOC11
  // or DOCx1. "DOC[1]" removes only "DOC[1].pdf". Deletion never reaches sub, and the local folder
  // is unused because each base is absolute.
  for (const auto& c : cases) {
    TempDir dir;
    for (const char* n : {"DOC*1.pdf", "DOC*1.dwg", "doc*1.PDF", "DOC1.pdf", "DOC11.pdf", "DOCx1.pdf",
                          "DOCx1.txt", "DOC[1].pdf", "OTHER.dwg"})
      write_file(dir / n, n);
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "DOC*1.pdf", "deeper");
    make_read_only(dir / "DOC*1.dwg");
    ScriptedHost host;
    auto s = DeleteFiles(host, (dir / c.base).string(), false, "/nonexistent");
    ASSERT_TRUE(s.ok()) << c.base << ": " << s.error().message;
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(listing(dir.path()), c.left) << c.base;
    EXPECT_TRUE(fs::exists(dir / "sub" / "DOC*1.pdf"));
  }
}

TEST(DeleteFiles, RuddrawMeansTheLocalFolder) {
  TempDir dir;
  write_file(dir / "RUDDRAW.dwg", "x");
  write_file(dir / "RUDDRAW.bak", "x");
  ScriptedHost host;
  ASSERT_TRUE(DeleteFiles(host, "RUDDRAW", true, dir.path()).ok());
  EXPECT_TRUE(listing(dir.path()).empty());
}

// The four bases are empty, relative, holding "..", and ending in "/" with no name after it. Each
// one is refused with the box, and keep.txt survives all of them.
TEST(DeleteFiles, RefusesUnsafeBasesWithTheBox) {
  TempDir dir;
  write_file(dir / "keep.txt", "x");
  const std::string root = dir.path().string();
  for (const std::string& base : {std::string(), std::string("keep"), root + "/sub/../keep", root + "/"}) {
    ScriptedHost host;
    auto s = DeleteFiles(host, base, true, dir.path());
    ASSERT_FALSE(s.ok()) << base;
    ASSERT_EQ(host.boxes.size(), 1u) << base;
    EXPECT_EQ(host.boxes[0].title, "Docvane");
    EXPECT_EQ(host.boxes[0].icon, Icon::critical);
    EXPECT_EQ(host.boxes[0].text.rfind("Unable to carry out important function (Deleting Files)\n", 0), 0u);
  }
  EXPECT_TRUE(fs::exists(dir / "keep.txt"));

  ScriptedHost host;
  // A folder that does not exist is not an error; there is simply nothing to delete.
  EXPECT_TRUE(DeleteFiles(host, root + "/absent/DOC1", false, dir.path()).ok());
}

// The source folder holds DOC1 under four ordinary extensions, with two of them sharing ".gz"
// after different inner parts. It also holds DOC1.D_I and DOC10.pdf, which shares the prefix but
// not the base name.
struct MoveFixture {
  TempDir dir;
  fs::path src = dir / "s", dst = dir / "t";
  MoveFixture() {
    for (const char* n : {"DOC1.dwg", "DOC1.pdf", "DOC1.D_I", "DOC10.pdf", "DOC1.a.gz", "DOC1.b.gz"})
      write_file(src / n, n);
    fs::create_directory(dst);
  }
  std::string source() const { return (src / "DOC1").string(); }
  std::string destination() const { return (dst / "DOC1").string(); }
};

TEST(MoveFile, ModesCopyAndDeleteAsTheyShould) {
  struct Case {
    std::string mode, ext;
    std::vector<std::string> target_before, source_after, target_after;
  } cases[] = {
      {"CLEAR", "",
       {},
       {"DOC1.D_I", "DOC10.pdf"},
       {"DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC1.pdf"}},
      {"CLEAR", "",
       {"DOC1.D_I"},
       {"DOC10.pdf"},
       {"DOC1.D_I", "DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC1.pdf"}},
      {"CLEAR2", "",
       {"DOC1.pdf"},
       {"DOC1.D_I", "DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC10.pdf"},
       {"DOC1.pdf"}},
      {"REDLINES", ".pdf",
       {},
       {"DOC1.D_I", "DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC1.pdf", "DOC10.pdf"},
       {"DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg"}},
      {"COPY", "",
       {},
       {"DOC1.D_I", "DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC1.pdf", "DOC10.pdf"},
       {"DOC1.a.gz", "DOC1.b.gz", "DOC1.dwg", "DOC1.pdf"}},
  };
  // CLEAR with an empty target moves every file except .D_I, which is never copied and so keeps
  // its source. When the target already holds DOC1.D_I, that source is deleted too. CLEAR2 deletes
  // only the source whose target exists. REDLINES ".pdf" copies neither .pdf nor .D_I and deletes
  // nothing. DOC10.pdf is never touched.
  for (const auto& c : cases) {
    MoveFixture f;
    for (const auto& n : c.target_before) write_file(f.dst / n, "old");
    ScriptedHost host;
    // The padded source must come back cleaned in place.
    std::string s = "  " + f.source() + " ", d = f.destination();
    auto st = MoveFile(host, s, d, c.mode, c.ext, f.dir.path());
    ASSERT_TRUE(st.ok()) << c.mode << ": " << st.error().message;
    EXPECT_EQ(s, f.source());
    EXPECT_TRUE(host.boxes.empty()) << c.mode;
    EXPECT_EQ(listing(f.src), c.source_after) << c.mode;
    EXPECT_EQ(listing(f.dst), c.target_after) << c.mode;
    EXPECT_GE(host.pumps, 1);
  }
  // Each multi-dot extension keeps its own content, so "DOC1.a.gz" and "DOC1.b.gz" do not land on
  // the same target.
  MoveFixture f;
  ScriptedHost host;
  std::string s = f.source(), d = f.destination();
  ASSERT_TRUE(MoveFile(host, s, d, "CLEAR", "", f.dir.path()).ok());
  EXPECT_EQ(read_file(f.dst / "DOC1.a.gz"), "DOC1.a.gz");
  EXPECT_EQ(read_file(f.dst / "DOC1.b.gz"), "DOC1.b.gz");
}

// A destination of blanks is cleaned to "" and refused before any file is touched. The warning
// names the local folder's RUDDRAW files, and a second box shows both locations.
TEST(MoveFile, EmptyNameShowsTwoBoxesAndTouchesNothing) {
  MoveFixture f;
  ScriptedHost host;
  std::string s = f.source(), d = "   ";
  auto st = MoveFile(host, s, d, "CLEAR", "", "/home/op/vexra");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(d, "");
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.boxes[0].title, "Docvane");
  EXPECT_EQ(host.boxes[0].icon, Icon::exclamation);
  EXPECT_EQ(host.boxes[0].text,
            "There is a serious problem. Docvane has been asked to move a file\n"
            "without a description. This can't be done. Please note the name of the file you were\n"
            "working on, and copy the file\n/home/op/vexra/RUDDRAW.* to somewhere safe");
  EXPECT_EQ(host.boxes[1].title, "Vexra Server");
  EXPECT_EQ(host.boxes[1].icon, Icon::information);
  EXPECT_EQ(host.boxes[1].text, "The Input file location is " + f.source() + "\nThe Output file location is ");
  EXPECT_EQ(listing(f.src).size(), 6u);
  EXPECT_TRUE(listing(f.dst).empty());
}

TEST(MoveFile, FailedCopyKeepsTheSource) {
  MoveFixture f;
  struct Case {
    std::string destination;
    Errc code;
  } cases[] = {
      {(f.dst / "missing-folder" / "DOC1").string(), Errc::io},
      {"relative/DOC1", Errc::refused},
      {f.source(), Errc::invalid_argument},  // onto itself
  };
  // A missing target folder gives io, a relative target gives refused, and copying onto itself
  // gives invalid_argument. Each shows one box, and all six sources survive even though the mode
  // is CLEAR.
  for (const auto& c : cases) {
    ScriptedHost host;
    std::string s = f.source(), d = c.destination;
    auto st = MoveFile(host, s, d, "CLEAR", "", f.dir.path());
    ASSERT_FALSE(st.ok()) << c.destination;
    EXPECT_EQ(st.error().code, c.code) << c.destination;
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].title, "Docvane File Error - File Not Recovered");
    EXPECT_EQ(host.boxes[0].text.rfind("MoveFile:", 0), 0u);
    EXPECT_EQ(listing(f.src).size(), 6u) << c.destination;
  }
}

TEST(MoveFile, FileInUseRetriesAreBounded) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never denied";
  MoveFixture f;
  // Removing owner write permission from the target folder makes every copy into it be denied.
  fs::permissions(f.dst, fs::perms::owner_read | fs::perms::owner_exec);
  ScriptedHost host;  // no answers queued: every box gets its default, Retry
  std::string s = f.source(), d = f.destination();
  auto st = MoveFile(host, s, d, "CLEAR", "", f.dir.path());
  fs::permissions(f.dst, fs::perms::owner_all);
  ASSERT_FALSE(st.ok());
  // With Retry as the answer every time, the routine gives up after four boxes.
  ASSERT_EQ(host.boxes.size(), 4u);
  EXPECT_EQ(host.boxes[0].text.rfind("The file is in use\nClose application then select Retry !\n", 0), 0u);

  ScriptedHost cancelling;
  cancelling.answers = {Answer::cancel};
  fs::permissions(f.dst, fs::perms::owner_read | fs::perms::owner_exec);
  // Cancel at the first box ends the routine at once, and no source is lost.
  EXPECT_FALSE(MoveFile(cancelling, s, d, "CLEAR", "", f.dir.path()).ok());
  fs::permissions(f.dst, fs::perms::owner_all);
  EXPECT_EQ(cancelling.boxes.size(), 1u);
  EXPECT_EQ(listing(f.src).size(), 6u);
}

TEST(RunAndWait, ReportsStartFailuresAndRunsWithoutShell) {
  ScriptedHost host;
  platform::proc::PosixRunner posix;
  struct Case {
    std::string line;
    Errc code;
  } failures[] = {
      {"", Errc::invalid_argument},
      {"   ", Errc::invalid_argument},
      {"vexra-no-such-program-xyz --flag", Errc::not_found},
      {"true \"unclosed", Errc::parse},
  };
  // A blank line, an unknown program and an unclosed quote are start failures, each with its own
  // code.
  for (const auto& c : failures) {
    auto s = RunAndWait(host, posix, c.line);
    ASSERT_FALSE(s.ok()) << c.line;
    EXPECT_EQ(s.error().code, c.code) << c.line;
  }
  EXPECT_TRUE(RunAndWait(host, posix, "sleep 0.3").ok());
  EXPECT_GE(host.pumps, 1);

  testing::ScriptedRunner runner;
  // Double and single quotes group words, while ";", "rm" and "-rf" arrive as plain arguments,
  // which shows that no shell reads the line.
  ASSERT_TRUE(RunAndWait(host, runner, "\"/opt/mail tools/init\" --profile 'A B' ; rm -rf x").ok());
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].argv,
            (std::vector<std::string>{"/opt/mail tools/init", "--profile", "A B", ";", "rm", "-rf", "x"}));
}

TEST(WaitSeconds, WaitsOnTheMonotonicClockWhilePumping) {
  ScriptedHost host;
  auto start = std::chrono::steady_clock::now();
  WaitSeconds(host, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // One second of waiting must pump at least twice.
  EXPECT_GE(host.pumps, 2);
  WaitSeconds(host, -5);  // returns at once
}

TEST(MachineInfo, ComputerNameIsTheHostsWithoutNul) {
  char expected[256] = {};
  // Passing one byte less than the buffer keeps a final NUL even if the name is truncated.
  ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
  auto name = GetComputerNameStr();
  EXPECT_EQ(name, expected);
  EXPECT_EQ(name.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace vexra::core
