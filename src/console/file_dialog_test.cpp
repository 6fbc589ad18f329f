/*
 * Tests the open-file dialog's three functions in a fixture's temporary folder. The browse event
 * runs against a viewer that records each call made to it. folder_listing runs on folders that are
 * missing, are files, or hold two names that show alike. typed_path runs on relative, absolute and
 * blank-padded text. Each case table pairs an input with the result expected.
 */
#include "console/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/docreg_fixture.h"

namespace vexra::console {
namespace {

// A preview viewer that notes what it is told.
struct NotedViewer {
  std::vector<std::string> calls;
  // Each lambda records its arguments as text and reports success. They capture this, so a
  // NotedViewer must stay where it was made.
  docreg::Viewer viewer{[this](int m, int v) -> Status {
                          calls.push_back("property " + std::to_string(m) + "=" + std::to_string(v));
                          return {};
                        },
                        [this](int i, int s) -> Result<long> {
                          calls.push_back("item " + std::to_string(i) + "=" + std::to_string(s));
                          return 0L;
                        },
                        [this](const std::string& f, int mode) -> Status {
                          calls.push_back("close '" + f + "' " + std::to_string(mode));
                          return {};
                        },
                        [this](const std::string& f, const std::string& name) -> Status {
                          calls.push_back("open " + f + " as " + name);
                          return {};
                        }};
};

TEST(FileBrowse, PreviewsOnlyInTheDocumentSystemsOwnProgramsAndOnlyAFileThatExists) {
  testing::DocregFixture f;
  const std::string file = (f.dir / "drawing.pdf").string();
  std::ofstream(file) << "%PDF";
  struct Case {
    const char* program;
    std::string file;
    bool previewed;
  };
  // Only a stem beginning with DOCVAN in any case ("DocVanVw") together with an existing regular
  // file gives a preview. A missing file, a folder, the shorter stem "DOCVA" and another program
  // give none.
  for (const Case& c : {Case{"/usr/bin/vexra", file, false}, Case{"/opt/dv/DocVanVw", file, true},
                        Case{"/opt/dv/DOCVAN", (f.dir / "gone.pdf").string(), false},
                        Case{"/opt/dv/docvan", f.dir.path().string(), false}, Case{"/opt/dv/DOCVA", file, false}}) {
    f.server.program_file = c.program;
    NotedViewer v;
    dvCmdlg_FileBrowse(f.server, c.file, &v.viewer);
    // Any recorded call counts as a preview.
    ASSERT_EQ(!v.calls.empty(), c.previewed) << c.program << " " << c.file;
    if (c.previewed) {
      EXPECT_EQ(v.calls[0], "close '' 1");
      EXPECT_EQ(v.calls[1], "open " + file + " as " + file);
      EXPECT_EQ(v.calls[2], "property 2=1") << "view type 12";
      // The two file calls plus the calls that setting view type 12 makes; beyond the first three,
      // only the count is checked.
      EXPECT_EQ(v.calls.size(), 2u + 4u + 17u);
    }
  }
  f.server.program_file = "/opt/dv/DOCVAN";
  dvCmdlg_FileBrowse(f.server, file, nullptr);  // no viewer: nothing to show it in
  // With a null viewer the event returns at once, and the fixture host's boxes stay empty.
  EXPECT_TRUE(f.host.boxes.empty());
}

// A folder that cannot be listed gives the nearest one above it that can be, with the reason.
TEST(FolderListing, ListsTheNearestFolderAboveOneItCannotList) {
  testing::DocregFixture f;
  const std::string dir = f.dir.path().string();
  // Two folder names with different bytes that, as the last case expects, show as the same name,
  // so "alike" cannot be listed and its parent is listed instead.
  std::filesystem::create_directories(f.dir / "sub" / "alike" / "d\xC3\xA9p");
  std::filesystem::create_directories(f.dir / "sub" / "alike" / "d\xE9p");
  std::ofstream(f.dir / "sub" / "form.xls") << "x";
  struct Case {
    std::string asked;
    std::string listed;
    std::string said;  // "": the folder asked for is the one listed
  } cases[] = {
      {dir + "/sub", dir + "/sub", ""},
      {dir + "/sub/./alike/../", dir + "/sub", ""},
      {dir + "/sub/BORDERS/", dir + "/sub", "cannot read the folder " + dir + "/sub/BORDERS: No such file or directory"},
      {dir + "/sub/gone/deeper", dir + "/sub",
       "cannot read the folder " + dir + "/sub/gone/deeper: No such file or directory"},
      {dir + "/sub/gone/../BORDERS", dir + "/sub",
       "cannot read the folder " + dir + "/sub/BORDERS: No such file or directory"},
      {dir + "/sub/form.xls", dir + "/sub", "cannot read the folder " + dir + "/sub/form.xls: Not a directory"},
      {dir + "/sub/alike/d\xC3\xA9p", dir + "/sub/alike",
       "The folder " + dir + "/sub/alike holds 2 names that read \"d\xC3\xA9p\": rename all but one of them, then "
       "choose again."},
  };
  for (const Case& c : cases) {
    // Matching is expected without regard to case: "*.XLS" still lists form.xls, as the check
    // below shows.
    auto got = folder_listing(c.asked, "*.XLS");
    ASSERT_TRUE(got.ok()) << c.asked << ": " << got.error().message;
    EXPECT_EQ((*got)["folder"], c.listed) << c.asked;
    EXPECT_EQ(got->value("said", ""), c.said) << c.asked;
  }
  // BORDERS does not exist, so sub itself is listed: the folder alike first, then form.xls.
  const Json sub = *folder_listing(dir + "/sub/BORDERS", "*.XLS");
  ASSERT_EQ(sub["entries"].size(), 2u);
  EXPECT_EQ(sub["entries"][0], (Json{{"name", "alike"}, {"folder", true}}));
  EXPECT_EQ(sub["entries"][1], (Json{{"name", "form.xls"}, {"folder", false}}));
}

// Text typed in the dialog is taken from the folder it lists; blanks around it go, unless it
// names something on disk with them.
TEST(TypedPath, IsTakenFromTheFolderShownWithoutBlanksThatNameNothing) {
  testing::DocregFixture f;
  const std::string dir = f.dir.path().string();
  const std::string sub = dir + "/sub";
  // A folder whose name begins with a blank and a file whose name ends with one, so trimming the
  // typed text would name something else.
  std::filesystem::create_directories(f.dir / "sub" / " lead");
  std::ofstream(f.dir / "sub" / "form.xls") << "x";
  std::ofstream(f.dir / "sub" / "pad.xls ") << "x";
  struct Case {
    std::string typed;
    std::string shown;  // the folder listed
    std::string path;
  } cases[] = {
      {"form.xls", sub + "/", sub + "/form.xls"},
      {"form.xls", sub, sub + "/form.xls"},
      {"new.xls", sub + "/", sub + "/new.xls"},  // a file not made yet
      {"sub/", dir + "/", sub + "/"},
      {"../sub/form.xls", sub + "/", sub + "/../sub/form.xls"},
      {sub + "/form.xls", dir + "/other/", sub + "/form.xls"},
      {"  sub/\t", dir + "/", sub + "/"},
      {" " + sub + " ", dir + "/other/", sub},  // as typed, a relative name of nothing
      {" form.xls ", sub + "/", sub + "/form.xls"},
      {"pad.xls ", sub + "/", sub + "/pad.xls "},
      {" lead", sub + "/", sub + "/ lead"},
      {" lead ", sub + "/", sub + "/lead"},
      {" form.xls ", "", "form.xls"},  // no folder listed: as typed, less its blanks
  };
  // The cases show several rules. A "/" is added between folder and text only when it is missing.
  // ".." stays as typed. Text beginning with "/" ignores the folder. Blanks stay only when the
  // untrimmed path exists, so " lead" keeps its blank and " lead " loses both.
  for (const Case& c : cases) EXPECT_EQ(typed_path(c.typed, c.shown), c.path) << '"' << c.typed << "\" in " << c.shown;
}

}  // namespace
}  // namespace vexra::console
