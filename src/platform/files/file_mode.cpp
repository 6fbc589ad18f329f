#include "platform/files/file_mode.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

namespace vexra::platform::files {

namespace fs = std::filesystem;

namespace {

// The kernel reports the umask without changing it; setting it to learn it would leave a
// moment in which another thread's new file gets no mask at all.
std::optional<mode_t> reported_umask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

fs::perms usual_file_perms() {
  mode_t mask = 0;
  if (auto m = reported_umask()) {
    mask = *m;
  } else {
    mask = ::umask(022);
    ::umask(mask);
  }
  return static_cast<fs::perms>(0666 & ~mask);
}

Status give_usual_mode(const fs::path& path) {
  std::error_code ec;
  fs::permissions(path, usual_file_perms(), fs::perm_options::replace, ec);
  // A file system that keeps no modes of its own (a share mounted with fixed ones) refuses.
  if (ec == std::errc::operation_not_permitted || ec == std::errc::not_supported ||
      ec == std::errc::operation_not_supported) {
    return ok_status();
  }
  if (ec) return Error(Errc::io, "cannot set the mode of " + path.string() + ": " + ec.message());
  return ok_status();
}

}  // namespace vexra::platform::files
