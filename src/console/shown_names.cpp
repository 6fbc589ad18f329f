#include "console/shown_names.h"

#include <algorithm>
#include <vector>

#include "platform/text/charset.h"

namespace vexra::console {

namespace fs = std::filesystem;

namespace {

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The entry of the folder that shows as `shown`; "" when none does.
Result<std::string> name_on_disk(const fs::path& folder, const std::string& shown) {
  const fs::path here = folder.empty() ? fs::path(".") : folder;
  std::error_code ec;
  // Only a name of the same bytes shows as an ASCII name.
  if (ascii(shown)) return fs::exists(fs::symlink_status(here / shown, ec)) ? shown : "";
  fs::directory_iterator it(here, ec);
  // A folder that may be passed through but not read: only the name as given can be meant.
  if (ec) return fs::exists(fs::symlink_status(here / shown, ec)) ? shown : "";
  std::vector<std::string> found;
  for (const auto& entry : it) {
    std::string raw = entry.path().filename().string();
    if (platform::text::utf8_or_legacy(raw) == shown) found.push_back(std::move(raw));
  }
  if (found.size() > 1) {
    return Error(Errc::refused, "The folder " + shown_path(here) + " holds " + std::to_string(found.size()) +
                                    " names that read \"" + shown +
                                    "\": rename all but one of them, then choose again.");
  }
  return found.empty() ? std::string() : found.front();
}

}  // namespace

std::string shown_path(const fs::path& on_disk) {
  fs::path out = on_disk.root_path();
  for (const auto& part : on_disk.relative_path()) out /= platform::text::utf8_or_legacy(part.string());
  return out.string();
}

Result<fs::path> path_on_disk(std::string_view shown) {
  const fs::path given = fs::path(std::string(shown)).lexically_normal();
  fs::path out = given.root_path();
  bool on_disk = true;  // `out` is there so far
  for (const auto& part : given.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    std::string raw;
    if (on_disk) {
      auto found = name_on_disk(out, name);
      if (!found) return found.error();
      raw = std::move(*found);
      on_disk = !raw.empty();
    }
    out /= on_disk ? raw : name;
  }
  return out;
}

}  // namespace vexra::console
