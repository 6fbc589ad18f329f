// Extraction of real ZIP and cabinet files made here with zip, gcab, libarchive's writer
// and the LZX cabinet writer, including hostile and broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/archive/archive.h"
#include "support/lzx_cab.h"
#include "support/services.h"
#include "support/zip_fixture.h"

namespace vexra::platform::archive {
namespace {

namespace fs = std::filesystem;
using testing::CabCompression;
using testing::CabFile;
using testing::make_cab;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using testing::ZipEntry;
using testing::ZipOptions;

// Asks the shell whether the tool is on the PATH; tests that need it are skipped otherwise.
bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void run(const std::string& command) {
  // A failed ASSERT here returns only from run, not from the calling test, which then carries on
  // with the failure recorded.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Presets for write_zip: stored turns deflate off, streamed leaves the sizes undeclared up front,
// and encrypted sets a password.
ZipOptions stored() {
  ZipOptions o;
  o.deflate = false;
  return o;
}
ZipOptions streamed() {
  ZipOptions o;
  o.declare_sizes = false;
  return o;
}
ZipOptions encrypted(const std::string& password) {
  ZipOptions o;
  o.password = password;
  return o;
}

// Every path under dir, relative, sorted: shows what an extraction left behind.
std::vector<std::string> tree(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // An error, such as a missing dir, ends the walk and returns whatever was collected so far.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string random_text(std::size_t n) {
  // The fixed seed 7 makes every call of the same length return the same letters, so runs repeat
  // exactly.
  std::mt19937 gen(7);
  std::string s(n, ' ');
  for (auto& c : s) c = static_cast<char>('a' + gen() % 26);
  return s;
}

// The same three documents, one of them in a folder, in each format we accept.
class ArchiveFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(tmp / "src/form.xml", "<form/>\n");
    write_file(tmp / "src/plans/site.pdf", site_pdf);  // several LZX frames, odd length
    // An empty file means every format also carries a zero-length entry.
    write_file(tmp / "src/notes.txt", "");
  }
  void expect_documents(const fs::path& archive, Format format) {
    // The archive is copied to a .dat name first, so detect_format and extract must recognise the
    // format from its content, not its extension.
    fs::path renamed = tmp / ("attachment-" + std::string(format_name(format)) + ".dat");
    fs::copy_file(archive, renamed);
    EXPECT_EQ(detect_format(renamed).value_or(Format::unknown), format);

    fs::path out = tmp / ("out-" + std::string(format_name(format)));
    auto files = extract(renamed, out);
    ASSERT_TRUE(files.ok()) << files.error().message;
    // The output is flat: plans/site.pdf lands directly in out, while its stored name below still
    // contains the folder.
    EXPECT_EQ(tree(out), (std::vector<std::string>{"form.xml", "notes.txt", "site.pdf"}));
    EXPECT_EQ(read_file(out / "site.pdf"), site_pdf);
    EXPECT_EQ(read_file(out / "form.xml"), "<form/>\n");
    ASSERT_EQ(files->size(), 3u);
    auto site = std::find_if(files->begin(), files->end(), [](auto& f) { return f.path.filename() == "site.pdf"; });
    ASSERT_NE(site, files->end());
    EXPECT_EQ(site->size, site_pdf.size());
    EXPECT_NE(site->stored_name.find("plans"), std::string::npos) << site->stored_name;
    EXPECT_EQ(first_file(*files)->path, out / "form.xml");
  }

  TempDir tmp;
  // 3 × 32768 + 1001 = 99305 letters, which is three full 32 KiB blocks and a partial one.
  std::string site_pdf = random_text(3 * 32768 + 1001);
};

TEST_F(ArchiveFormats, ZipMadeByZip) {
  if (!have_tool("zip")) GTEST_SKIP() << "zip not installed";
  // zip runs inside src, so the stored names are relative and site.pdf is stored under plans/.
  run("cd '" + (tmp / "src").string() + "' && zip -q -r ../a.zip form.xml plans notes.txt");
  expect_documents(tmp / "a.zip", Format::zip);
}

TEST_F(ArchiveFormats, CabinetStoredAndMszipMadeByGcab) {
  if (!have_tool("gcab")) GTEST_SKIP() << "gcab not installed";
  run("cd '" + (tmp / "src").string() + "' && gcab -c ../none.cab form.xml plans/site.pdf notes.txt");
  expect_documents(tmp / "none.cab", Format::cab);
  // The first round's output and renamed copy are removed, because expect_documents reuses the
  // same names and copy_file fails when its target already exists.
  fs::remove_all(tmp / "out-cabinet");
  fs::remove(tmp / "attachment-cabinet.dat");
  run("cd '" + (tmp / "src").string() + "' && gcab -c -z ../mszip.cab form.xml plans/site.pdf notes.txt");
  expect_documents(tmp / "mszip.cab", Format::cab);
}

TEST_F(ArchiveFormats, CabinetLzx) {
  // The stored name uses a backslash separator, which must still flatten to site.pdf.
  write_file(tmp / "lzx.cab", make_cab({{"form.xml", "<form/>\n"}, {"plans\\site.pdf", site_pdf}, {"notes.txt", ""}}));
  expect_documents(tmp / "lzx.cab", Format::cab);
}

TEST(ArchiveExtract, LegacyNamesComeOutAsUtf8) {
  TempDir tmp;
  struct Case {
    std::string stored, name;
  };
  // 0x81 is not defined in Windows-1252; it must not reach the disk as a lone byte. Bytes
  // shaped like UTF-8 but encoding a surrogate or an overlong form are not UTF-8 either.
  for (const Case& c : {Case{"caf\xe9.pdf", "caf\u00e9.pdf"}, Case{"a\x81" "b.pdf", "a\ufffd" "b.pdf"},
                        Case{"s\xed\xb8\x8c.pdf", "s\u00ed\u00b8\u0152.pdf"},
                        Case{"o\xc0\xa0.pdf", "o\u00c0\u00a0.pdf"}}) {
    // Each case rewrites names.cab and extracts into the same out folder; the checks look only at
    // this case's single entry.
    write_file(tmp / "names.cab", make_cab({{c.stored, "x"}}, CabCompression::none));
    auto entries = list_entries(tmp / "names.cab");
    ASSERT_TRUE(entries.ok()) << entries.error().message;
    EXPECT_EQ((*entries)[0].stored_name, c.name);
    auto files = extract(tmp / "names.cab", tmp / "out");
    ASSERT_TRUE(files.ok()) << files.error().message;
    EXPECT_EQ((*files)[0].path, tmp / "out" / c.name);
    EXPECT_EQ(read_file((*files)[0].path), "x");
  }
}

// The symlink is only listed, never followed, and the tree check shows that listing wrote nothing
// beside the archive.
TEST(ArchiveExtract, ListingShowsEntriesWithoutWriting) {
  TempDir tmp;
  write_zip(tmp / "a.zip", {{"docs/", "", ZipEntry::Type::directory},
                            {"docs/plan.pdf", "PDF"},
                            {"link", "/etc/passwd", ZipEntry::Type::symlink}});
  auto entries = list_entries(tmp / "a.zip");
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].kind, EntryKind::directory);
  EXPECT_EQ((*entries)[1].stored_name, "docs/plan.pdf");
  EXPECT_EQ((*entries)[1].kind, EntryKind::file);
  // The size reported is that of "PDF", 3 bytes.
  EXPECT_EQ((*entries)[1].size, std::optional<std::uint64_t>(3));
  EXPECT_EQ((*entries)[2].kind, EntryKind::symlink);
  EXPECT_EQ(tree(tmp.path()), std::vector<std::string>{"a.zip"});
}

// Whatever goes wrong, the destination is not made and nothing is left beside it.
void expect_refused_cleanly(const fs::path& archive, Errc code, const std::string& reason,
                            const Limits& limits = {}) {
  // Extracts into out beside the archive and compares the whole folder before and after. Any
  // partial file, leftover or newly made out folder therefore fails the check. The reason only has
  // to appear somewhere in the message.
  fs::path dir = archive.parent_path();
  auto before = tree(dir);
  auto r = extract(archive, dir / "out", limits);
  ASSERT_FALSE(r.ok()) << archive.filename();
  EXPECT_EQ(r.error().code, code) << r.error().message;
  EXPECT_NE(r.error().message.find(reason), std::string::npos) << r.error().message;
  EXPECT_EQ(tree(dir), before);
}

TEST(ArchiveExtract, UnsafeEntriesRefuseTheWholeArchive) {
  struct Case { std::string name; std::string reason; };
  const Case cases[] = {
      {"../x", "\"..\""},
      {"docs/../../x", "\"..\""},
      {"/tmp/x", "absolute"},
      {"\\tmp\\x", "absolute"},
      {"C:\\x", "drive"},
      {"CON.txt", "device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // A good entry first: it must not survive the refusal.
    write_zip(tmp / "a.zip", {{"good.txt", "fine"}, {c.name, "bad"}});
    expect_refused_cleanly(tmp / "a.zip", Errc::refused, c.reason);
    // The zip is removed so that the folder snapshot for the cabinet round holds only a.cab.
    fs::remove(tmp / "a.zip");
    // The same names must also be refused from an uncompressed cabinet.
    write_file(tmp / "a.cab", make_cab({{"good.txt", "fine"}, {c.name, "bad"}}, CabCompression::none));
    expect_refused_cleanly(tmp / "a.cab", Errc::refused, c.reason);
  }
}

TEST(ArchiveExtract, LinksAreNeverCreated) {
  TempDir tmp;
  // good.txt comes before the link, which shows the refusal covers the whole archive, not just the
  // link.
  write_zip(tmp / "a.zip", {{"good.txt", "fine"}, {"passwd", "/etc/passwd", ZipEntry::Type::symlink}});
  expect_refused_cleanly(tmp / "a.zip", Errc::refused, "symbolic link");
}

TEST(ArchiveExtract, FlattenedNamesThatCollideAreRefused) {
  TempDir tmp;
  // Both entries flatten into out under names that differ only in case, and the message must
  // mention the second one, PLAN.PDF.
  write_zip(tmp / "a.zip", {{"north/plan.pdf", "1"}, {"south/PLAN.PDF", "2"}});
  expect_refused_cleanly(tmp / "a.zip", Errc::refused, "PLAN.PDF");
}

TEST(ArchiveExtract, TooManyEntriesAreRefused) {
  TempDir tmp;
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 10'000; ++i) entries.push_back({"e" + std::to_string(i), ""});
  write_zip(tmp / "many.zip", entries, stored());
  Limits small;
  small.max_entries = 500;
  // 10,000 entries against a cap of 500; listing is refused under the same limits as well.
  expect_refused_cleanly(tmp / "many.zip", Errc::refused, "more than 500 entries", small);
  auto listed = list_entries(tmp / "many.zip", small);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().code, Errc::refused);
}

// 1 GiB of zeros in about a megabyte. With its size declared, the default limits refuse
// it before any data is written; streamed (size unknown until the end), the running count
// stops it at the cap.
TEST(ArchiveExtract, BombsAreRefusedWithoutFillingTheDisk) {
  TempDir tmp;
  // 1ull << 30 bytes is 1 GiB, while the archive itself must stay under 4u << 20, which is 4 MiB.
  write_zip(tmp / "declared.zip", {{"small.txt", "x"}, {"zeros.bin", "", ZipEntry::Type::file, 1ull << 30}});
  ASSERT_LT(fs::file_size(tmp / "declared.zip"), 4u << 20);
  expect_refused_cleanly(tmp / "declared.zip", Errc::refused, "expands to more than");

  write_zip(tmp / "streamed.zip", {{"zeros.bin", "", ZipEntry::Type::file, 256ull << 20}},
            streamed());
  auto entries = list_entries(tmp / "streamed.zip");
  ASSERT_TRUE(entries.ok());
  Limits limits;
  limits.max_total_bytes = 64ull << 20;
  // 64ull << 20 is 67108864, the number the message must show.
  expect_refused_cleanly(tmp / "streamed.zip", Errc::refused, "expands to more than 67108864 bytes", limits);
  // With the byte cap raised to 1ull << 40, the ratio of output to archive size must refuse it
  // instead.
  limits.max_total_bytes = 1ull << 40;
  expect_refused_cleanly(tmp / "streamed.zip", Errc::refused, "times its size", limits);
}

TEST(ArchiveExtract, BrokenArchivesAreParseErrors) {
  TempDir tmp;
  std::string text = random_text(5000);
  // Stored, so a flipped byte reaches the data and only the CRC can tell.
  write_zip(tmp / "crc.zip", {{"a.txt", text}}, stored());
  std::string zip = read_file(tmp / "crc.zip");
  // Flips bit 0x20 of one byte 100 bytes into the stored data. Since random_text gives only
  // lower-case letters, that letter becomes upper case and only the CRC can reveal it.
  zip[zip.find(text.substr(0, 50)) + 100] ^= 0x20;
  write_file(tmp / "crc.zip", zip);
  expect_refused_cleanly(tmp / "crc.zip", Errc::parse, "CRC");

  write_zip(tmp / "t.zip", {{"a.txt", text}});
  std::string whole = read_file(tmp / "t.zip");
  // Keeping only the first half cuts off the end of the ZIP, and the error must name the file.
  write_file(tmp / "truncated.zip", whole.substr(0, whole.size() / 2));
  fs::remove(tmp / "t.zip");
  expect_refused_cleanly(tmp / "truncated.zip", Errc::parse, "truncated.zip");

  std::string cab = make_cab({{"a.txt", text}});
  // The last 1000 bytes of the cabinet are cut off.
  write_file(tmp / "truncated.cab", cab.substr(0, cab.size() - 1000));
  expect_refused_cleanly(tmp / "truncated.cab", Errc::parse, "truncated.cab");

  // Plain text under a .zip name is neither format.
  write_file(tmp / "letter.zip", "Dear planning officer, please find attached...");
  expect_refused_cleanly(tmp / "letter.zip", Errc::parse, "neither a ZIP file nor a cabinet");

  // A missing archive is reported as not_found, not as a parse error.
  auto missing = extract(tmp / "missing.zip", tmp / "out");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);
}

TEST(ArchiveExtract, EncryptedZipIsUnsupported) {
  TempDir tmp;
  // A real zip -P archive is preferred; without the tool, write_zip's password option makes one
  // instead.
  if (have_tool("zip")) {
    write_file(tmp / "src/secret.txt", "secret");
    run("cd '" + (tmp / "src").string() + "' && zip -q -P pass ../enc.zip secret.txt");
    fs::remove_all(tmp / "src");
  } else {
    write_zip(tmp / "enc.zip", {{"secret.txt", "secret"}}, encrypted("pass"));
  }
  expect_refused_cleanly(tmp / "enc.zip", Errc::unsupported, "encrypted");
}

TEST(ArchiveExtract, EmptyZipGivesNoFiles) {
  TempDir tmp;
  write_zip(tmp / "empty.zip", {});
  auto files = extract(tmp / "empty.zip", tmp / "out");
  ASSERT_TRUE(files.ok()) << files.error().message;
  EXPECT_TRUE(files->empty());
  EXPECT_FALSE(first_file(*files).has_value());
  // An empty archive still creates the out folder, unlike a refused one.
  EXPECT_EQ(tree(tmp.path()), (std::vector<std::string>{"empty.zip", "out"}));
}

TEST(ArchiveExtract, SpentTimeBudgetIsATimeout) {
  TempDir tmp;
  write_zip(tmp / "a.zip", {{"a.txt", "a"}});
  Limits limits;
  // A zero budget is already spent at the first check, so even a one-entry archive times out.
  limits.time_budget = std::chrono::milliseconds(0);
  expect_refused_cleanly(tmp / "a.zip", Errc::timeout, "a.zip", limits);
}

TEST(ArchiveExtract, ExistingDestinationKeepsOtherFilesAndGetsNewOnes) {
  TempDir tmp;
  write_file(tmp / "out/keep.txt", "keep");
  write_file(tmp / "out/a.txt", "old");
  write_zip(tmp / "good.zip", {{"a.txt", "new"}, {"b.txt", "b"}});
  // Existing files stay and a same-named file is overwritten.
  auto files = extract(tmp / "good.zip", tmp / "out");
  ASSERT_TRUE(files.ok()) << files.error().message;
  EXPECT_EQ(tree(tmp / "out"), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
  EXPECT_EQ(read_file(tmp / "out/a.txt"), "new");

  // c.txt comes before ../x yet must not appear in out, so a refused archive leaves the existing
  // folder exactly as it was.
  write_zip(tmp / "bad.zip", {{"c.txt", "c"}, {"../x", "x"}});
  expect_refused_cleanly(tmp / "bad.zip", Errc::refused, "..");
  EXPECT_EQ(tree(tmp / "out"), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
}

}  // namespace
}  // namespace vexra::platform::archive
