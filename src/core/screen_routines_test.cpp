/*
 * Tests layout reading against a table of file contents on a 20000 by 12000 screen. It also tests
 * form centring around the -200 limit, and tree-root creation, reading and failure codes.
 */
#include "core/screen_routines.h"

#include <gtest/gtest.h>

#include "support/services.h"

namespace vexra::core {
namespace {

namespace fs = std::filesystem;
using vexra::testing::read_file;
using vexra::testing::TempDir;
using vexra::testing::write_file;

TEST(LoadScreenLayout, ReadsOrFallsBackToDefault) {
  const ScreenSize screen{20000, 12000};
  // A case that does not stand must give the default layout, centred on the screen at 10000, 6000.
  struct Case {
    std::string content;  // empty: no file
    bool stands = false;
    long left = 0, width = 0, top = 0, height = 0, cx = 0, cy = 0;
  } cases[] = {
      {"100,15000,200,11000", true, 100, 15000, 200, 11000, 7600, 5700},
      {"100,15000,200,11000,0.2,0.3,0.4,0.5,0.6\r\n", true, 100, 15000, 200, 11000, 7600, 5700},
      {"  \"100\", 15000\n200,11000", true, 100, 15000, 200, 11000, 7600, 5700},
      {"100.5,15000.5,0,11000", true, 100, 15000, 0, 11000, 7600, 5500},  // halves to even
      {"-60,50000,-60,40000", true, -60, 50000, -60, 40000, 24940, 19940},
      {"12abc,15000px,0,11000", true, 12, 15000, 0, 11000, 7512, 5500},
      {"-61,15000,0,11000", false},
      {"0,50001,0,11000", false},
      {"0,15000,0,40001", false},
      {"0,499,0,11000", false},
      {"0,15000,0", false},
      {"0,15000,0,", false},
      {"abc,def,ghi,jkl", false},
      {"", false},
  };
  // For the limits case, centre x is 50000 / 2 - 60 = 24940. For "12abc,15000px" the fields read
  // as 12 and 15000, giving 7512.
  for (const auto& c : cases) {
    TempDir dir;
    // An empty content writes no file, so that case checks the fallback for a missing SCREEN.DAT.
    if (!c.content.empty()) write_file(dir / "SCREEN.DAT", c.content);
    auto l = LoadScreenLayout(dir.path(), screen);
    if (c.stands) {
      EXPECT_EQ(l.left, c.left) << c.content;
      EXPECT_EQ(l.width, c.width) << c.content;
      EXPECT_EQ(l.top, c.top) << c.content;
      EXPECT_EQ(l.height, c.height) << c.content;
      EXPECT_EQ(l.centre_x, c.cx) << c.content;
      EXPECT_EQ(l.centre_y, c.cy) << c.content;
    } else {
      EXPECT_EQ(l.left, 0) << c.content;
      EXPECT_EQ(l.width, 15000) << c.content;
      EXPECT_EQ(l.top, 0) << c.content;
      EXPECT_EQ(l.height, 11500) << c.content;
      EXPECT_EQ(l.centre_x, 10000) << c.content;
      EXPECT_EQ(l.centre_y, 6000) << c.content;
    }
  }
}

TEST(CentreForm, ClampsOnlyBelowMinus200) {
  ScreenLayout layout;
  layout.centre_x = 7000;
  layout.centre_y = 5000;
  // Around centre 7000, 5000, a 14300 by 10300 form lands at -150 and a 14400 by 10400 one at
  // -200, and both are kept. A form 20000 wide lands at -3000 and is set to 0.
  struct Case {
    double width, height, left, top;
  } cases[] = {
      {20000, 4000, 0, 3000},
      {14300, 10300, -150, -150},
      {14400, 10400, -200, -200},
      {2000, 2000, 6000, 4000},
  };
  for (const auto& c : cases) {
    // Left and top start at 123 and 456 so that an unchanged value would show; the width must stay
    // as given.
    FormRect form{123, 456, c.width, c.height};
    CentreForm(layout, form);
    EXPECT_EQ(form.left, c.left) << c.width;
    EXPECT_EQ(form.top, c.top) << c.height;
    EXPECT_EQ(form.width, c.width);
  }
}

TEST(LoadTreeRoot, CreatesMissingFileAndReadsExisting) {
  TempDir dir;
  fs::create_directories(dir / "central");
  // The spaces around the folder are trimmed, and the new file's root is the first two characters
  // of the temporary path.
  auto root = LoadTreeRoot("  " + (dir / "central").string() + "  ");
  ASSERT_TRUE(root.ok()) << root.error().message;
  EXPECT_EQ(*root, dir.path().string().substr(0, 2));
  EXPECT_EQ(read_file(dir / "central" / "TREEDIR.DAT"), *root + "\n");

  // An existing file is read, not rewritten: only its first line, without the CR, is the root.
  write_file(dir / "central" / "TREEDIR.DAT", "/srv/tree\r\nsecond line\r\n");
  root = LoadTreeRoot((dir / "central").string());
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(*root, "/srv/tree");
}

TEST(LoadTreeRoot, FailuresReachTheCaller) {
  TempDir dir;
  // Without the folder the file cannot be created, so the result is io; a blank name is refused
  // before any file is touched.
  auto missing = LoadTreeRoot((dir / "no-such-folder").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::io);
  auto empty = LoadTreeRoot("   ");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().code, Errc::invalid_argument);
}

}  // namespace
}  // namespace vexra::core
