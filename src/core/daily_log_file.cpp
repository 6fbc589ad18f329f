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
  return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

bool DailyLogFile::open(const std::filesystem::path& path, const std::function<std::string()>& header) {
  write_kept();
  if (fd_ >= 0) ::close(fd_);
  path_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  path_ = path;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size == 0) kept_ = header() + '\n';
  return true;
}

void DailyLogFile::write_kept() {
  const char* p = kept_.data();
  size_t left = kept_.size();
  while (fd_ >= 0 && left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  kept_.clear();
}

void DailyLogFile::release() {
  held_ = false;
  flush();
}

void DailyLogFile::close() {
  release();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void DailyLogFile::append(const std::filesystem::path& path, const std::function<std::string()>& header,
                          const std::string& line) {
  // While lines are kept for the same file, the check for a removed file waits for the write.
  const bool same = held_ && fd_ >= 0 && path == path_ && !kept_.empty();
  if (!same && !holds(path) && !open(path, header)) return;
  kept_ += line;
  kept_ += '\n';
  if (!held_ || kept_.size() >= kHeldLimit) write_kept();
}

}  // namespace vexra::core
