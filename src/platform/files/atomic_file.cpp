/*
 * Saves whole files so that the target name only ever names the old content or the new.
 * write_atomically makes a private temporary file beside the target with mkstemp, lets a caller's
 * callback fill it, fsyncs it when durable, gives it the replaced file's mode (or the usual one)
 * and renames it over the target. write_file_atomic is such a callback for a content string. Each
 * failure after mkstemp goes through one lambda that removes the temporary file before returning
 * the error.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/files/file_mode.h"
#include "platform/write_error.h"

namespace vexra::platform::files {

namespace fs = std::filesystem;

Status write_atomically(const fs::path& dest, const std::function<Status(const fs::path&)>& write, Sync sync) {
  // A bare file name such as "notes.txt" has no parent, so the temporary file goes in the current
  // directory.
  fs::path dir = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
  // A hidden name in the same directory keeps the rename on one file system; mkstemp replaces the
  // six X's in place, so pattern becomes the real path.
  std::string pattern = (dir / ("." + dest.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0)
    return write_error("cannot create a temporary file beside " + dest.string(), dir, errno);
  ::close(fd);
  fs::path tmp = pattern;
  // Captures tmp by reference, so every later failure removes the same file and ignores whether
  // the removal worked.
  auto fail = [&](Error e) {
    std::error_code ec;
    fs::remove(tmp, ec);
    return e;
  };
  if (Status st = write(tmp); !st) return fail(st.error());
  if (sync == Sync::durable) {
    // The callback has closed its descriptor, so the file is opened again only to fsync what it
    // wrote.
    fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return fail(write_error("cannot flush " + tmp.string(), dir, err));
    }
    ::close(fd);
  }
  // mkstemp makes the file private: keep the mode of the file replaced, else the usual one.
  std::error_code ec;
  fs::file_status old = fs::status(dest, ec);
  // A target that does not exist yet gets 0666 less the umask instead of mkstemp's private mode.
  fs::perms perms = fs::exists(old) ? old.permissions() : usual_file_perms();
  fs::permissions(tmp, perms, ec);
  fs::rename(tmp, dest, ec);
  if (ec) return fail(write_error("cannot move the saved file onto " + dest.string(), dir, ec));
  return ok_status();
}

Status write_file_atomic(const fs::path& path, std::string_view content, Sync sync) {
  return write_atomically(
      path,
      [&](const fs::path& tmp) -> Status {
        // No O_CREAT: the file already exists from mkstemp, and O_TRUNC empties anything left in
        // it.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return write_error("cannot write " + path.string(), tmp.parent_path(), errno);
        std::string_view left = content;
        int err = 0;
        while (!left.empty()) {
          const ssize_t n = ::write(fd, left.data(), left.size());
          // A write interrupted by a signal is retried; a short write only shrinks left, and the
          // loop sends the rest.
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            err = errno;
            break;
          }
          left.remove_prefix(static_cast<std::size_t>(n));
        }
        // A failed close is reported only when no write error came before it, so the first errno
        // wins.
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err != 0) return write_error("cannot write " + path.string(), tmp.parent_path(), err);
        return ok_status();
      },
      sync);
}

}  // namespace vexra::platform::files
