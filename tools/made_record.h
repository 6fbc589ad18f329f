// What one run of the installation maker made, recorded as it makes each thing, so that a run
// that fails or is stopped takes away exactly that: never what was there before it, nor what
// another process made meanwhile.
#pragma once

#include <csignal>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vexra::tools {

class MadeRecord {
 public:
  MadeRecord() = default;
  // `stop` holds the number of a signal that asked the run to stop (SIGINT, SIGTERM), 0
  // while none has come; a signal handler sets it.
  explicit MadeRecord(const volatile std::sig_atomic_t* stop) : stop_(stop) {}

  // Fails with "stopped by SIGTERM" (or SIGINT) once such a signal has come: the long steps
  // ask between their units of work.
  Status go_on() const;

  // Makes `dir` and the folders above it that are missing, recording each one it made itself.
  Status make_folders(const std::filesystem::path& dir);

  // Called before a file is made at `path`: recorded as the run's own when nothing stands
  // there yet.
  void note_file(const std::filesystem::path& path);
  // A file the run has made itself (created where nothing stood).
  void made_file(const std::filesystem::path& path);

  // note_file, then `content` written whole (platform::files::write_file_atomic).
  Status write_file(const std::filesystem::path& path, std::string_view content);

  struct Undone {
    Status status;                             // the first removal that failed
    std::vector<std::filesystem::path> kept;   // folders of the run's left: others wrote in them
  };
  // Takes away what was recorded, last first: files unlinked, folders removed when empty.
  // A folder that holds what the run did not make is left, and named in `kept` (the folders
  // above it that are left for it alone are not).
  Undone undo();

 private:
  struct Made {
    std::filesystem::path path;
    bool folder;
  };
  std::vector<Made> made_;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

}  // namespace vexra::tools
