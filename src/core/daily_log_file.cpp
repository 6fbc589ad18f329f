/*
 * Keeps one append-mode descriptor for the log path. append reuses it while holds confirms it
 * still names a linked file at that path; otherwise it reopens, then writes header and line
 * together.
 */
#include "core/daily_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vexra::core {

bool DailyLogFile::holds(const std::filesystem::path& path) const {
  if (fd_ < 0 || path != path_) return false;
  // Removed or rotated under us: lines written to it would be lost.
  struct stat st {};
  // A link count of 0 means the open file has lost its name, so append opens the path again,
  // creating it.
  return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

bool DailyLogFile::open(const std::filesystem::path& path, const std::function<std::string()>& header,
                        std::string& head) {
  close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  path_ = path;
  struct stat st {};
  // Only an empty file gets the header, so reopening an existing day's file does not repeat it;
  // header() is called only then.
  if (::fstat(fd_, &st) == 0 && st.st_size == 0) head = header() + '\n';
  return true;
}

void DailyLogFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void DailyLogFile::append(const std::filesystem::path& path, const std::function<std::string()>& header,
                          const std::string& line) {
  std::string text;
  if (!holds(path) && !open(path, header, text)) return;
  text += line;
  text += '\n';
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes or an error other than EINTR ends the loop, dropping the rest of the
    // text.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace vexra::core
