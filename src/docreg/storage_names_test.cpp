/*
 * Checks both storage-name rules on the same inputs, and that hostile numbers, sheets and
 * revisions give names with only safe characters and a bounded length. It also checks that
 * GetNewFileNo steps past taken names in a real folder, and how StripSuffix and the path helpers
 * behave.
 */
#include "docreg/storage_names.h"

#include <gtest/gtest.h>

#include "support/docreg_fixture.h"

namespace vexra::docreg {
namespace {

using testing::DocregFixture;

TEST(StorageNames, WorkedExamplesOfBothRules) {
  DocregFixture f;
  // make is the MakeFileNo result and get_new the GetNewFileNo one. Rows where they differ show
  // the two rules apart, such as "AB" with revision "B", which MakeFileNo cuts to "A" but
  // GetNewFileNo keeps.
  struct Case {
    std::string number, sheet, rev, make, get_new;
  } cases[] = {
      {"SUB42/A", "01", "A", "SUB42_01_A", "SUB42_01_A"},
      {"A.B+C/1", "2", "1", "A-B-C_02_1", "A-B+C_02_1"},
      {"X1,", "3", "", "X1_03_", "X1,_03_"},
      {"AB", "1", "B", "A_01_B", "AB_01_B"},
      {"AB-12", "1", "12", "AB_01_12", "AB_01_12"},
      {"", "", "", "__", "__"},
      {"P1", "A", "", "P1_A_", "P1_A_"},
      {"P1", "123", "", "P1_123_", "P1_123_"},
  };
  for (const auto& c : cases) {
    auto made = MakeFileNo("", c.number, c.sheet, c.rev);
    ASSERT_TRUE(made.ok()) << c.number;
    EXPECT_EQ(*made, c.make) << c.number;
    // skip_check is true and the folder is empty, so no directory is read.
    auto fresh = GetNewFileNo(f.server, "", c.number, c.sheet, c.rev, true, {});
    ASSERT_TRUE(fresh.ok()) << c.number;
    EXPECT_EQ(*fresh, c.get_new) << c.number;
  }
  // The base wins over the number; it is trimmed and its "." becomes "-".
  EXPECT_EQ(*MakeFileNo(" BASE.1 ", "IGNORED", "1", "A"), "BASE-1_01_A");
  EXPECT_EQ(*GetNewFileNo(f.server, " BASE ", "", "1", "", true, {}), "BASE_01_");
  EXPECT_FALSE(MakeFileNo("", "A", "1", "REV").ok());
}

TEST(StorageNames, HostileDocumentNumbersStayInsideTheFolder) {
  std::string nul("A\0B", 3);
  for (std::string number : {std::string("../../etc/passwd"), std::string("*:?<>|\"x"), nul,
                             std::string("..\\..\\x"), std::string("caf\xC3\xA9"),
                             std::string(5000, 'Z')}) {
    // The sheet "../1" and the revision "/.." are hostile too, so every part of the name is
    // exercised.
    auto name = MakeFileNo("", number, "../1", "/..");
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(name->find('/'), std::string::npos) << *name;
    EXPECT_EQ(name->find('\0'), std::string::npos);
    EXPECT_EQ(name->find('.'), std::string::npos) << *name;
    // 200 leaves room above the largest possible 192 characters (150 + 20 + 20 + 2).
    EXPECT_LE(name->size(), 200u);
    for (char c : *name) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ' ') << *name;
  }
  EXPECT_EQ(*MakeFileNo("", "caf\xC3\xA9", "1", ""), "caf-_01_");
  EXPECT_EQ(*MakeFileNo("", "a*b:c", std::string("1\0", 2), ""), "a-b-c__");
}

TEST(StorageNames, GetNewFileNoPicksAFreeNameWhenTheTargetExists) {
  DocregFixture f;
  auto folder = f.dir / "OLDIDG";
  std::filesystem::create_directories(folder);
  testing::write_file(folder / "doc_01_A.pdf", "x");
  testing::write_file(folder / "doc_01_A-2.PDF", "x");
  testing::write_file(folder / "doc_01_AB.pdf", "x");  // longer name: no hit for doc_01_A-3
  // "DOC-A" less "A" is "DOC-", and the "-" is dropped. "DOC_01_A" then collides, ignoring case,
  // with doc_01_A.pdf and next with doc_01_A-2.PDF, so "-3" is used.
  auto name = GetNewFileNo(f.server, "", "DOC-A", "1", "A", false, folder);
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, "DOC_01_A-3");
  EXPECT_EQ(*GetNewFileNo(f.server, "", "OTHER", "1", "", false, folder), "OTHER_01_");
  // Near misses of the old wildcard test do not count.
  EXPECT_EQ(*GetNewFileNo(f.server, "", "doc", "1", "", false, folder), "doc_01_");
}

TEST(PathText, StripExtensionAndFileNameOfPath) {
  struct Strip {
    std::string text, out;
  } strips[] = {{"A.B.C", "A.B"}, {".TXT", ""}, {"NAME", ""}, {"", ""}, {"a.dir/name", "a"}, {"DOC.", "DOC"}};
  for (const auto& c : strips) EXPECT_EQ(StripExtension(c.text), c.out) << c.text;

  struct Name {
    std::string path, out;
  } names[] = {{"/a/b/B.TXT", "B.TXT"}, {"B.TXT", "keep"}, {"/a/b/", ""}, {"/B.TXT", "B.TXT"}, {"a\\b.txt", "keep"}};
  for (const auto& c : names) {
    std::string name = "keep";
    FileNameOfPath(c.path, name);
    EXPECT_EQ(name, c.out) << c.path;
  }
}

TEST(StripSuffix, KeepSeparatorFlag) {
  struct Case {
    std::string number, revision;
    bool keep;
    std::string out;
  } cases[] = {
      {"AB-12", "12", true, "AB-"}, {"AB-12", "12", false, "AB"}, {"X1,", "", true, "X1,"},
      {"X1,", "", false, "X1"},     {"A--B", "B", false, "A-"},   {"SUB42/A", "A", true, "SUB42/"},
      {"AB", "B", false, "A"},
  };
  // Dereferences without checking ok, so every case here must be valid.
  for (const auto& c : cases) EXPECT_EQ(*StripSuffix(c.number, c.revision, c.keep), c.out) << c.number;
  EXPECT_FALSE(StripSuffix("A", "AB", true).ok());  // a revision longer than the number
}

}  // namespace
}  // namespace vexra::docreg
