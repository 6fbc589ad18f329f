// The daily log file held open for a run: one write per line instead of an open, a write and
// a close. Each line reaches the kernel when it is logged, so a run killed at any moment
// leaves every line it logged. It reopens when the day's file name changes or the file it
// holds was removed.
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
  // never interleave; a file that is new (empty) first gets the line `header` makes, in the
  // same write. Never throws; a file that cannot be opened or written loses the line, silently.
  void append(const std::filesystem::path& path, const std::function<std::string()>& header,
              const std::string& line);

  void close();

 private:
  bool holds(const std::filesystem::path& path) const;
  // Opens `path`; the header line when the file is empty, else "".
  bool open(const std::filesystem::path& path, const std::function<std::string()>& header, std::string& head);

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace vexra::core
