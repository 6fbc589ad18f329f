// The daily log file held open for a run: one write per line instead of an open, a write and
// a close. It reopens when the day's file name changes or the file it holds was removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vexra::core {

class DailyLogFile {
 public:
  DailyLogFile() = default;
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;
  ~DailyLogFile() { close(); }

  // Appends `line` and a line break to `path` in one write, so that lines of two processes
  // never interleave; a file that is new (empty) first gets the line `header` makes. Never throws; a file
  // that cannot be opened or written loses the line, silently.
  void append(const std::filesystem::path& path, const std::function<std::string()>& header,
              const std::string& line);

  // Between hold() and release() lines are kept and written together (also when the day's file
  // changes or kHeldLimit bytes are kept): a submission's hundred lines cost one write. Lines
  // kept when the process is killed are lost, so callers hold only around one unit of work.
  void hold() { held_ = true; }
  void release();
  // Writes what is kept now, holding on (an error line must not wait for the end of the work).
  void flush() { write_kept(); }

  // Writes what is kept and closes the file.
  void close();

  static constexpr std::size_t kHeldLimit = 64 * 1024;

 private:
  bool holds(const std::filesystem::path& path) const;
  bool open(const std::filesystem::path& path, const std::function<std::string()>& header);
  void write_kept();

  std::filesystem::path path_;
  int fd_ = -1;
  bool held_ = false;
  std::string kept_;  // lines for path_ not yet written
};

}  // namespace vexra::core
