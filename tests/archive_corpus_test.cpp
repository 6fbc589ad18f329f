// Archives made by other programs: each must extract or be refused with a clear error,
// never hang, crash or write outside the destination folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/archive/archive.h"
#include "support/services.h"

namespace vexra::platform::archive {
namespace {

namespace fs = std::filesystem;

// The corpus folder comes from VEXRA_CORPUS_DIR, else the first shared/corpus folder found one or
// two levels above the source directory. An empty path means there is none, and the suite then has
// no cases.
fs::path corpus_root() {
  if (const char* dir = std::getenv("VEXRA_CORPUS_DIR")) return dir;
  for (const char* up : {"/../shared/corpus", "/../../shared/corpus"}) {
    fs::path p = fs::path(VEXRA_SOURCE_DIR + std::string(up)).lexically_normal();
    if (fs::is_directory(p)) return p;
  }
  return {};
}

// Collects regular files from the four named subfolders; a missing subfolder sets ec and adds
// nothing. Sorting keeps the case order and names stable from run to run.
std::vector<fs::path> corpus_files() {
  std::vector<fs::path> out;
  fs::path root = corpus_root();
  if (root.empty()) return out;
  for (const char* sub : {"zip-go", "zip-libarchive", "cab-libarchive", "cab-libmspack"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / sub, ec))
      if (e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Files whose outcome we know; the rest only have to fail cleanly if they fail.
const std::map<std::string, Errc>& known_outcomes() {
  // Matched by file name alone, whichever subfolder the file came from.
  static const std::map<std::string, Errc> known = {
      {"winxp.zip", Errc::ok},
      {"test-prefix.zip", Errc::ok},
      {"test-trailing-junk.zip", Errc::ok},
      {"utf8-osx.zip", Errc::ok},
      {"zip64.zip", Errc::ok},
      {"test_read_format_zip_filename_utf8_ru.zip", Errc::ok},
      {"test_read_format_cab_2.cab", Errc::ok},
      {"test_read_format_cab_lzx_e8.cab", Errc::ok},
      {"normal_2files_2folders.cab", Errc::ok},
      {"readme.notzip", Errc::parse},
      {"test_read_format_zip_winzip_aes128.zip", Errc::unsupported},
      {"test_read_format_zip_encryption_header.zip", Errc::unsupported},
      {"test_read_format_zip_bz2_hang.zip", Errc::refused},
  };
  return known;
}

class ArchiveCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(ArchiveCorpus, ExtractsOrFailsCleanly) {
  const fs::path& archive = GetParam();
  testing::TempDir tmp;
  fs::path out = tmp / "out";

  // Both listing and extraction run for every file, and listing must also succeed whenever
  // extraction does.
  auto listed = list_entries(archive);
  auto files = extract(archive, out);

  std::vector<fs::path> left;
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) left.push_back(e.path());
  Errc code = files.ok() ? Errc::ok : files.error().code;
  if (files.ok()) {
    // Only plain files, directly in the destination, exactly those reported.
    EXPECT_EQ(left.size(), files->size() + 1);
    for (const auto& f : *files) {
      EXPECT_EQ(f.path.parent_path(), out);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.path))) << f.path;
      EXPECT_EQ(fs::file_size(f.path), f.size) << f.path;
    }
    EXPECT_TRUE(listed.ok());
  } else {
    // A failure must carry one of these three codes and a message that names the archive. It must
    // also leave tmp empty, without even the out folder.
    EXPECT_TRUE(code == Errc::parse || code == Errc::refused || code == Errc::unsupported)
        << errc_name(code) << ": " << files.error().message;
    EXPECT_NE(files.error().message.find(archive.filename().string()), std::string::npos)
        << files.error().message;
    EXPECT_TRUE(left.empty()) << left.front();
  }
  // Files not in the map are not held to any particular code.
  auto known = known_outcomes().find(archive.filename().string());
  if (known != known_outcomes().end()) {
    EXPECT_EQ(code, known->second) << (files.ok() ? "" : files.error().message);
  }
}

std::string test_name(const ::testing::TestParamInfo<fs::path>& info) {
  // Joins the subfolder and the file name and turns every non-alphanumeric character into an
  // underscore, so zip-go/winxp.zip becomes zip_go_winxp_zip.
  std::string name = info.param.parent_path().filename().string() + "_" + info.param.filename().string();
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ArchiveCorpus, ::testing::ValuesIn(corpus_files()), test_name);
// Lets the suite build and pass with no cases when no corpus is found.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ArchiveCorpus);

}  // namespace
}  // namespace vexra::platform::archive
