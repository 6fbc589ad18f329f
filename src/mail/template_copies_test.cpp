/*
 * Tests the naming, content and failure cases of template working copies against a fixture server.
 * The fixture's TEMPDIR points into a test folder, padded with blanks, and that folder holds four
 * small template files.
 */
#include "mail/template_copies.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/mail_fixture.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace {

class TemplateCopyTest : public ::testing::Test {
 protected:
  TemplateCopyTest() {
    auto& s = f_.server;
    // The blanks around TEMPDIR check that the working folder comes from the trimmed setting, as
    // work() expects.
    s.store.general.TEMPDIR = "  " + (f_.dir / "temp").string() + "  ";
    auto set = [&](store::TemplateRecord& t, const std::string& file, const std::string& format) {
      t.Path = (f_.dir / "tpl").string() + "/";
      t.FileName = file;
      t.TemplateFormat = format;
      // Each template holds "template " plus its file name, so a copy's content shows which
      // template it came from.
      testing::write_file(t.file(), "template " + file);
    };
    set(s.store.templates.SUBTEMPLATE, "sub.xlsx", ".XLSX");
    set(s.store.templates.TRACKTEMPLATE, "track.htm", ".HTM");
    set(s.store.templates.APPROVETEMPLATE, "ok.htm", ".HTM");
    set(s.store.templates.REJECTTEMPLATE, "no.htm", ".HTM");
    sub_.SubID = "SUB42";
  }
  fs::path work() const { return f_.dir / "temp" / "VEXRA" / "SUB42"; }

  testing::MailFixture f_;
  store::SubmissionRecord sub_;
};

TEST_F(TemplateCopyTest, CopiesAreNamedInTheWorkingFolder) {
  struct Case {
    std::function<TemplateCopy()> make;
    std::string name, content;
  } cases[] = {
      {[&] { return CreateTrackBlank(f_.server, "SUB42"); }, "SUB42040326_0506.HTM", "template track.htm"},
      {[&] { return CreateResultBlank(f_.server, sub_, "approved"); }, "SUB42_ACCEPTANCE.HTM", "template ok.htm"},
      {[&] { return CreateResultBlank(f_.server, sub_, "REJECTED"); }, "SUB42_REJECTION.HTM", "template no.htm"},
  };
  for (const auto& c : cases) {
    TemplateCopy copy = c.make();
    EXPECT_TRUE(copy.copied.ok()) << c.name << ": " << copy.copied.error().message;
    EXPECT_EQ(copy.path, work() / c.name);
    EXPECT_EQ(testing::read_file(copy.path), c.content);
  }
  // A second copy of the same name replaces the first.
  testing::write_file(work() / "SUB42_ACCEPTANCE.HTM", "filled");
  EXPECT_TRUE(CreateResultBlank(f_.server, sub_, "approved").copied.ok());
  EXPECT_EQ(testing::read_file(work() / "SUB42_ACCEPTANCE.HTM"), "template ok.htm");
}

TEST_F(TemplateCopyTest, FailuresNameNoFreshFile) {
  TemplateCopy bad_result = CreateResultBlank(f_.server, sub_, "DELETED");
  EXPECT_TRUE(bad_result.path.empty());
  EXPECT_FALSE(bad_result.copied.ok());

  // A missing template yields not_found; a path is still named, but no file exists at it.
  f_.server.store.templates.TRACKTEMPLATE.FileName = "missing.htm";
  TemplateCopy missing = CreateTrackBlank(f_.server, "SUB42");
  EXPECT_EQ(missing.copied.error().code, Errc::not_found);
  EXPECT_FALSE(fs::exists(missing.path));

  f_.server.store.templates.TRACKTEMPLATE.FileName = "track.htm";
  // A format holding path separators makes the name unsafe, so the copy is refused with
  // Errc::refused before any file is touched; a Sub ID with "../" fails the same way.
  f_.server.store.templates.TRACKTEMPLATE.TemplateFormat = "/../../escape";
  TemplateCopy escaping = CreateTrackBlank(f_.server, "SUB42");
  EXPECT_EQ(escaping.copied.error().code, Errc::refused);
  EXPECT_FALSE(CreateTrackBlank(f_.server, "../SUB42").copied.ok());
}

}  // namespace
}  // namespace vexra::mail
