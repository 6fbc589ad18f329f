/*
 * Lists a folder for an open-file dialog. It reads the folder's entries once, drops every name
 * that starts with a dot, keeps each sub-folder, and keeps each file whose name matches one of the
 * patterns. It then sorts the result so that folders come before files.
 */
#include "platform/files/folder_list.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace vexra::platform::files {

namespace fs = std::filesystem;

namespace {

bool matches(const std::string& name, const std::string& patterns) {
  // An empty pattern list lets every file through.
  if (patterns.empty()) return true;
  std::stringstream list(patterns);
  std::string p;
  while (std::getline(list, p, ';')) {
    // Empty items, as in "*.doc;;*.dot", are skipped. FNM_CASEFOLD lets "*.doc" match "b.DOC".
    if (!p.empty() && fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<FolderEntry>> list_folder(const std::string& folder, const std::string& patterns) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Error(Errc::not_found, "cannot read the folder " + folder + ": " + ec.message());
  std::vector<FolderEntry> out;
  for (const auto& e : it) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // When the type cannot be read, is_directory gives false, and the entry is treated as a file.
    const bool dir = e.is_directory(ec);
    if (dir || matches(name, patterns)) out.push_back({name, dir});
  }
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
    // A folder sorts before a file; within each group names compare byte by byte, so capitals come
    // before small letters.
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  return out;
}

}  // namespace vexra::platform::files
