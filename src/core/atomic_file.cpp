/*
 * Writes a whole file into a uniquely named temporary file beside the target, then renames it over
 * the target. Every failure removes the temporary file.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vexra::core {

Status write_file_atomic(const std::filesystem::path& path, std::string_view content, Sync sync) {
  // The same folder keeps the rename on one file system, where it replaces the target in one step;
  // mkstemp fills the X's with a unique suffix.
  std::string tmpl = path.string() + ".tmp-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return Error(Errc::io, "cannot create a file beside " + path.string() + ": " + std::strerror(errno));
  const char* p = content.data();
  size_t left = content.size();
  // write may store fewer bytes than asked, so it loops until all are out and retries on EINTR.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return Error(Errc::io, "cannot write " + path.string() + ": " + std::strerror(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates the file readable by its owner only, so it gets 0644 before taking the
  // target's name.
  fchmod(fd, 0644);
  // working_copy skips only the fsync; a close failure still aborts.
  if ((sync == Sync::durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    return Error(Errc::io, "cannot flush " + path.string());
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return Error(Errc::io, "cannot replace " + path.string() + ": " + std::strerror(e));
  }
  return ok_status();
}

}  // namespace vexra::core
