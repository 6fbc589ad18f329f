/*
 * Table-driven tests for safe_file_name and first_file. Accepted names must flatten to the
 * expected file name. Refused names must give Errc::refused with a message containing a given
 * fragment. first_file must pick by case-insensitive name order.
 */
#include "platform/archive/names.h"

#include <gtest/gtest.h>

#include "platform/archive/archive.h"

namespace vexra::platform::archive {
namespace {

TEST(ArchiveNames, FoldersAreFlattenedToTheFileName) {
  struct Case { const char* stored; const char* name; };
  // Each case pairs a stored entry name with the file name it must flatten to.
  const Case cases[] = {
      {"plan.pdf", "plan.pdf"},
      {"plans/site/plan.pdf", "plan.pdf"},
      {"plans\\site\\plan.pdf", "plan.pdf"},
      {"mixed/sep\\plan.pdf", "plan.pdf"},
      {"./plan.pdf", "plan.pdf"},
      {"a//b.txt", "b.txt"},
      {"..plan.pdf", "..plan.pdf"},        // dots inside a name are not a folder step
      {"console.txt", "console.txt"},      // only the whole stem is a device
      {"COM10.txt", "COM10.txt"},
      {"Straße 1.pdf", "Straße 1.pdf"},
  };
  for (const auto& c : cases) {
    auto r = safe_file_name(c.stored);
    ASSERT_TRUE(r.ok()) << c.stored << ": " << r.error().message;
    EXPECT_EQ(*r, c.name) << c.stored;
  }
}

TEST(ArchiveNames, UnsafeNamesAreRefusedWithAReason) {
  // std::string cases keep their exact length, so the embedded NUL and the 256-byte name reach
  // safe_file_name whole.
  struct Case { std::string stored; const char* reason; };
  const Case cases[] = {
      {"", "empty"},
      {"../x", "\"..\""},
      {"a/../../x", "\"..\""},
      {"a\\..\\x", "\"..\""},
      {"a/..", "\"..\""},
      {"/etc/passwd", "absolute"},
      {"\\Windows\\x.dll", "absolute"},
      {"\\\\server\\share\\x", "absolute"},
      {"C:\\x.txt", "drive"},
      {"c:x.txt", "drive"},
      {"folder/", "no file name"},
      {"folder\\", "no file name"},
      {"a/.", "no file name"},
      {"CON", "device"},
      {"nul.txt", "device"},
      {"dir/Aux.tar.gz", "device"},
      {"prn .txt", "device"},
      {"COM1", "device"},
      {"lpt9.doc", "device"},
      {std::string("a\0b.txt", 7), "NUL"},
      {std::string(256, 'x'), "255"},
  };
  for (const auto& c : cases) {
    auto r = safe_file_name(c.stored);
    ASSERT_FALSE(r.ok()) << c.stored;
    EXPECT_EQ(r.error().code, Errc::refused) << c.stored;
    // Only a fragment of each message is matched, so the wording around it may change.
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << r.error().message;
  }
}

TEST(ArchiveNames, FirstFileIsChosenByNameIgnoringCase) {
  auto file = [](const char* name) { return ExtractedFile{std::filesystem::path("/d") / name, name, 1}; };
  // An empty list yields no file.
  EXPECT_FALSE(first_file({}).has_value());
  // "A.pdf" and "a.pdf" compare equal; the test expects "A.pdf", the earlier of the two in the
  // list.
  EXPECT_EQ(first_file({file("b.pdf"), file("A.pdf"), file("a.pdf")})->path.filename(), "A.pdf");
  // "form.xml" wins because F sorts before P and Z, whatever the extension.
  EXPECT_EQ(first_file({file("z.txt"), file("Plan.pdf"), file("form.xml")})->path.filename(), "form.xml");
  EXPECT_EQ(first_file({file("_x"), file("a")})->path.filename(), "a");  // letters compare as upper case
}

}  // namespace
}  // namespace vexra::platform::archive
