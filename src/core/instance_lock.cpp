/*
 * Takes an exclusive, non-blocking flock on a lock file and keeps the descriptor open inside the
 * returned object until its destructor closes it, which releases the lock.
 */
#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexra::core {

Result<InstanceLock> InstanceLock::acquire(const std::filesystem::path& lock_file) {
  std::error_code ec;
  // A failure to create the folder is ignored here; the open below then reports it with the real
  // errno.
  std::filesystem::create_directories(lock_file.parent_path(), ec);
  // O_CLOEXEC keeps child processes from inheriting the descriptor and holding the lock after this
  // process ends.
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error(Errc::io, "cannot open " + lock_file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, because close may overwrite it.
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return Error(Errc::busy, "another instance holds " + lock_file.string());
    return Error(Errc::io, "cannot lock " + lock_file.string() + ": " + std::strerror(e));
  }
  return InstanceLock(fd);
}

InstanceLock::~InstanceLock() {
  // A moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vexra::core
