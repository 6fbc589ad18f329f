/*
 * Finds the deepest part of a path that exists, and checks that a folder could be made at that
 * path.
 */
#include "folder_path.h"

namespace fs = std::filesystem;

namespace vexra::tools {

fs::path nearest_existing(const fs::path& path) {
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as an existing entry.
    if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) return p;
    if (p == p.parent_path()) break;
  }
  return {};
}

Status check_folder_path(const fs::path& path) {
  const fs::path there = nearest_existing(path);
  std::error_code ec;
  if (there.empty() || fs::is_directory(there, ec)) return ok_status();
  return Error{Errc::invalid_argument, there.string() + " is a file, not a folder"};
}

}  // namespace vexra::tools
