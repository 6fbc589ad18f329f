#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "folder_path.h"

namespace fs = std::filesystem;

namespace vexra::tools {

namespace {

bool same_folder(const fs::path& path, int fd) {
  struct stat there, held;
  return ::stat(path.c_str(), &there) == 0 && ::fstat(fd, &held) == 0 && there.st_dev == held.st_dev &&
         there.st_ino == held.st_ino;
}

}  // namespace

Result<FolderLock> FolderLock::take(const fs::path& folder, const MadeRecord& made,
                                    const std::function<void(const fs::path&)>& waiting) {
  bool said = false;
  for (;;) {
    const fs::path nearest = nearest_existing(folder);
    if (nearest.empty()) return Error{Errc::invalid_argument, folder.string() + " is not an absolute path"};
    std::vector<fs::path> levels;
    for (fs::path p = nearest;; p = p.parent_path()) {
      levels.push_back(p);
      if (p == p.parent_path()) break;
    }
    std::reverse(levels.begin(), levels.end());
    // From the top down, as every run takes them, so that two runs never wait on each other.
    FolderLock lock;
    for (const auto& level : levels) {
      const bool own = level == nearest;
      const int fd = ::open(level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        // A folder above that this user may not read is passed over: a run that makes
        // folders under it has to read it to lock it.
        if (!own) continue;
        return Error{Errc::io, "cannot lock " + level.string() + ": " + std::strerror(errno)};
      }
      lock.fds_.push_back(fd);
      while (::flock(fd, (own ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error{Errc::io, "cannot lock " + level.string() + ": " + std::strerror(errno)};
        if (!said && waiting) waiting(level);
        said = true;
        VEXRA_TRY(made.go_on());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    // The run waited for may have made folders below the one locked, or taken away the one
    // locked: the lock counts only on the nearest folder as it stands now.
    if (nearest_existing(folder) == nearest && same_folder(nearest, lock.fds_.back())) return lock;
  }
}

FolderLock::~FolderLock() {
  for (const int fd : fds_) ::close(fd);
}

}  // namespace vexra::tools
