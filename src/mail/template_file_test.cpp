/*
 * Tests charset detection and conversion when reading templates, the reading of a missing file,
 * saving with the closing line end, and finding a declared <meta> charset.
 */
#include "mail/template_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/services.h"

namespace vexra::mail {
namespace {

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  // Writes raw bytes, so each case's encoding reaches the file unchanged.
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case pairs raw file bytes with the expected UTF-8 text. The cases cover declared legacy
// charsets, undeclared UTF-8 and legacy bytes, and a byte order mark. They also cover an unknown
// charset label, which keeps its declaration and is read as the default charset.
TEST(TemplateFile, ReadsAsUtf8) {
  struct Case {
    std::string bytes, want;
  } cases[] = {
      // A declared charset is converted and the declaration made truthful.
      {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
       "</head><body>\x80 caf\xE9</body></html>",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
       "</head><body>€ café</body></html>"},
      {"<META CHARSET='iso-8859-1'><p>\xE9</p>", "<META CHARSET='utf-8'><p>é</p>"},
      {"<meta charset=\"utf-8\"><p>caf\xC3\xA9</p>", "<meta charset=\"utf-8\"><p>café</p>"},
      {"<p>caf\xC3\xA9</p>", "<p>café</p>"},   // undeclared UTF-8
      {"<p>caf\xE9</p>", "<p>café</p>"},       // undeclared legacy: windows-1252
      {"\xEF\xBB\xBF<p>\xC3\xA9</p>", "<p>é</p>"},
      {"<meta charset=\"x-unknown\"><p>\xE9</p>", "<meta charset=\"x-unknown\"><p>é</p>"},
  };
  testing::TempDir dir;
  // One file name serves every case; each case overwrites it before reading.
  for (const auto& c : cases) {
    write_bytes(dir / "t.htm", c.bytes);
    auto got = subReadHTMLFile(dir / "t.htm");
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(TemplateFile, MissingUnreadableAndSave) {
  testing::TempDir dir;
  auto missing = subReadHTMLFile(dir / "none.htm");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, "");

  // Saving the empty text of a missing file gives a file that holds only the line end.
  ASSERT_TRUE(subSaveHTMLFile(dir / "out.htm", *missing).ok());
  EXPECT_EQ(read_bytes(dir / "out.htm"), "\n");

  ASSERT_TRUE(subSaveHTMLFile(dir / "out.htm", "<p>€</p>").ok());
  auto back = subReadHTMLFile(dir / "out.htm");
  ASSERT_TRUE(back.ok());
  // The text read back carries the newline that subSaveHTMLFile added.
  EXPECT_EQ(*back, "<p>€</p>\n");

  // The save does not create a missing folder, so the call fails and nothing is left behind.
  auto no_folder = subSaveHTMLFile(dir / "no" / "such" / "r.htm", "x");
  EXPECT_FALSE(no_folder.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));

  // A directory bearing a template's name is read as an io error, not as a missing file.
  std::filesystem::create_directory(dir / "folder.htm");
  auto folder = subReadHTMLFile(dir / "folder.htm");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().code, Errc::io);
}

TEST(TemplateFile, FindsTheDeclaredCharset) {
  struct Case {
    std::string html, charset;
  } cases[] = {
      {"<meta charset=windows-1252>", "windows-1252"},
      {"<meta name=x><meta content='text/html;charset = \"latin1\"'>", "latin1"},
      {"<p>charset=utf-8</p>", ""},  // not in a meta tag
      {"<meta charset=>", ""},
      {std::string(9000, ' ') + "<meta charset=x>", ""},  // beyond the head window
  };
  for (const auto& c : cases) {
    const CharsetSpan s = find_meta_charset(c.html);
    // A span at npos is compared as the empty string, the value expected for cases with no
    // declaration.
    EXPECT_EQ(s.pos == std::string::npos ? "" : c.html.substr(s.pos, s.length), c.charset) << c.html;
  }
}

}  // namespace
}  // namespace vexra::mail
