/*
 * Resolves a stored document's path when the exact name is missing: it scans the parent folder for
 * the single file whose name matches ignoring ASCII case, and falls back to the given path when
 * there is none or more than one.
 */
#include "tasks/stored_file.h"

#include "platform/text/case.h"
#include "core/text_routines.h"

namespace vexra::tasks {

std::filesystem::path stored_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A path with no filename part cannot be matched by name, so it is returned as is.
  if (std::filesystem::exists(path, ec) || !path.has_filename()) return path;
  const std::string wanted = platform::text::ascii_upper(path.filename().string());
  std::filesystem::path found;
  // An unreadable or missing folder sets ec and ends the loop, leaving the path unchanged.
  for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (platform::text::ascii_upper(it->path().filename().string()) != wanted) continue;
    if (!found.empty()) return path;  // two candidates: neither is sure
    found = it->path();
  }
  return found.empty() ? path : found;
}

}  // namespace vexra::tasks
