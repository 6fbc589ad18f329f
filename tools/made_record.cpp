/*
 * Keeps an ordered list of every file and folder the run itself created, so that undo can remove
 * them in reverse. Folders are made one level at a time and files are opened exclusively, so
 * nothing that stood there before gets recorded. go_on reads the flag a signal handler sets and
 * turns it into a failure.
 */
#include "made_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "platform/write_error.h"

namespace fs = std::filesystem;

namespace vexra::tools {

Status MadeRecord::go_on() const {
  // A record built without a stop pointer never reports a stop.
  if (!stop_ || !*stop_) return ok_status();
  // Any nonzero value other than SIGINT or SIGHUP is named SIGTERM.
  const char* name = *stop_ == SIGINT ? "SIGINT" : *stop_ == SIGHUP ? "SIGHUP" : "SIGTERM";
  return Error{Errc::internal, std::string("stopped by ") + name};
}

Status MadeRecord::make_folders(const fs::path& dir) {
  // Level by level, so that a folder counts as the run's own only when its mkdir made it.
  fs::path at;
  for (const auto& part : dir) {
    at /= part;
    // Skips the empty part a trailing separator yields, and the root itself.
    if (part.empty() || at == at.root_path()) continue;
    // EEXIST means the level stood there already, so it is not recorded and undo leaves it.
    if (::mkdir(at.c_str(), 0777) == 0) {
      made_.push_back({at, true});
    } else if (errno != EEXIST) {
      return Error{Errc::io, "cannot make " + dir.string() + ": " + std::strerror(errno)};
    }
  }
  return ok_status();
}

void MadeRecord::note_file(const fs::path& path) {
  struct stat st;
  // Recorded only when lstat says nothing is there. Any other lstat error, or an existing entry,
  // leaves it unrecorded.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) made_.push_back({path, false});
}

void MadeRecord::made_file(const fs::path& path) { made_.push_back({path, false}); }

Status MadeRecord::write_file(const fs::path& path, std::string_view content, mode_t mode) {
  // O_EXCL with O_NOFOLLOW means an existing file, or a link, is never opened or written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST)
    return Error{Errc::duplicate, "cannot make " + path.string() + ": something else made it meanwhile"};
  if (fd < 0) return write_error("cannot make " + path.string(), path.parent_path(), errno);
  // Recorded before the content is written, so a failed write still gets the file removed by undo.
  made_file(path);
  int err = 0;
  for (std::string_view left = content; !left.empty() && !err;) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    // A write cut short by EINTR is retried. A partial write moves on past the bytes that were
    // written.
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) left.remove_prefix(static_cast<std::size_t>(n));
  }
  // fsync runs only when every write succeeded. close is always called, and the first error wins.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return write_error("cannot write " + path.string(), path.parent_path(), err);
  return ok_status();
}

Status MadeRecord::create_file(const fs::path& path) { return write_file(path, {}); }

MadeRecord::Undone MadeRecord::undo() {
  Undone undone;
  std::set<fs::path> kept;
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    // ENOENT counts as removed. Going in reverse removes a folder's contents before the folder
    // itself.
    if ((it->folder ? ::rmdir(it->path.c_str()) : ::unlink(it->path.c_str())) == 0 || errno == ENOENT) continue;
    // Every kept folder goes into the set. A parent whose only entries are kept child folders is
    // therefore not named in kept.
    if (it->folder && (errno == ENOTEMPTY || errno == EEXIST)) {
      // Named only when it holds more than folders of the run's that were kept.
      kept.insert(it->path);
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(it->path, ec)) {
        if (kept.count(e.path())) continue;
        undone.kept.push_back(it->path);
        break;
      }
    } else if (undone.status.ok()) {
      // Only the first failure is reported, and removal goes on for the rest.
      undone.status = Error{Errc::io, "cannot remove " + it->path.string() + ": " + std::strerror(errno)};
    }
  }
  // Emptied, so a second undo does nothing.
  made_.clear();
  return undone;
}

}  // namespace vexra::tools
