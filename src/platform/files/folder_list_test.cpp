/*
 * Checks list_folder on a fresh temporary folder, covering folders first, patterns matched without
 * regard to case, hidden entries dropped, every file kept for an empty pattern list, and not_found
 * for a folder that is missing.
 */
#include "platform/files/folder_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vexra::platform::files {
namespace {

namespace fs = std::filesystem;

TEST(FolderList, FoldersFirstThenMatchingFilesWithoutRegardToCase) {
  // The process id in the name keeps test runs that happen at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("vexra-folder-list-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / ".hidden");
  // ".x.doc" matches the pattern but is hidden, so it must not be listed.
  for (const char* f : {"b.DOC", "a.dot", "c.pdf", ".x.doc"}) std::ofstream(dir / f) << "x";
  auto list = list_folder(dir.string(), "*.doc;*.dot");
  ASSERT_TRUE(list.ok());
  std::vector<std::string> names;
  // A leading "/" marks folders, so the expected list shows both order and kind.
  for (const auto& e : *list) names.push_back((e.folder ? "/" : "") + e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/sub", "a.dot", "b.DOC"}));
  // With no patterns: sub, a.dot, b.DOC and c.pdf; both hidden entries are still left out.
  EXPECT_EQ(list_folder(dir.string(), "")->size(), 4u);
  EXPECT_EQ(list_folder((dir / "missing").string(), "").error().code, Errc::not_found);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vexra::platform::files
