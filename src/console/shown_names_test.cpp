#include "console/shown_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/services.h"

namespace vexra::console {
namespace {

namespace fs = std::filesystem;

// A copy off an old share: a folder and a file named in windows-1252, beside UTF-8 names, and
// two names that read alike.
TEST(ShownNames, AShownPathLeadsBackToTheNamesOnDisk) {
  testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  fs::create_directories(tmp / "Fa\xE7" "ades");
  for (const char* name : {"Fa\xE7" "ades/fa\xE7" "ade.htm", "Fa\xE7" "ades/\xC3\x9C" "bersicht.htm", "caf\xE9",
                           "caf\xC3\xA9"}) {
    std::ofstream(tmp / name) << "x";
  }
  EXPECT_EQ(shown_path(tmp / "Fa\xE7" "ades" / "fa\xE7" "ade.htm"), dir + "/Fa\xC3\xA7" "ades/fa\xC3\xA7" "ade.htm");

  struct Case {
    std::string shown;
    std::string on_disk;  // "": refused
  } cases[] = {
      {dir + "/Fa\xC3\xA7" "ades/fa\xC3\xA7" "ade.htm", dir + "/Fa\xE7" "ades/fa\xE7" "ade.htm"},
      {dir + "/Fa\xE7" "ades/fa\xE7" "ade.htm", dir + "/Fa\xE7" "ades/fa\xE7" "ade.htm"},
      {dir + "/Fa\xC3\xA7" "ades/./../Fa\xC3\xA7" "ades/\xC3\x9C" "bersicht.htm",
       dir + "/Fa\xE7" "ades/\xC3\x9C" "bersicht.htm"},
      {dir + "/Fa\xC3\xA7" "ades/", dir + "/Fa\xE7" "ades"},
      // Not there (yet): kept as given from where the disk ends.
      {dir + "/Fa\xC3\xA7" "ades/n\xC3\xA9u.htm", dir + "/Fa\xE7" "ades/n\xC3\xA9u.htm"},
      {dir + "/Gone/fa\xC3\xA7" "ade.htm", dir + "/Gone/fa\xC3\xA7" "ade.htm"},
      {dir + "/caf\xC3\xA9", ""},
      {dir + "/caf\xC3\xA9/x.htm", ""},
  };
  for (const Case& c : cases) {
    auto got = path_on_disk(c.shown);
    if (c.on_disk.empty()) {
      ASSERT_FALSE(got.ok()) << c.shown;
      EXPECT_EQ(got.error().code, Errc::refused);
      EXPECT_EQ(got.error().message, "The folder " + dir + " holds 2 names that read \"caf\xC3\xA9\": rename all "
                                     "but one of them, then choose again.");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got->string(), c.on_disk) << c.shown;
    }
  }
}

}  // namespace
}  // namespace vexra::console
