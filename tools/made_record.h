// What one run of the installation maker made, recorded as it makes each thing, so that a run
// that fails or is stopped takes away exactly that: never what was there before it, nor what
// another process made meanwhile.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vexra::tools {

class MadeRecord {
 public:
  MadeRecord() = default;
  // `stop` holds the number of a signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP),
  // 0 while none has come; a signal handler sets it.
  explicit MadeRecord(const volatile std::sig_atomic_t* stop) : stop_(stop) {}

  // Fails with "stopped by SIGTERM" (or SIGINT, SIGHUP) once such a signal has come: the long
  // steps ask between their units of work.
  Status go_on() const;

  // Makes `dir` and the folders above it that are missing, recording each one it made itself.
  Status make_folders(const std::filesystem::path& dir);

  // Called before a program the run starts makes a file at `path` (SQLite's journal beside
  // its database): recorded as the run's own when nothing stands there yet.
  void note_file(const std::filesystem::path& path);
  // A file the run has made itself (created where nothing stood).
  void made_file(const std::filesystem::path& path);

  // Creates the file `path` where nothing stands, with `content` written whole and synced,
  // and records it. Never writes over a file: Errc::duplicate, nothing recorded, when
  // something stands there (another process made it since the run looked).
  Status write_file(const std::filesystem::path& path, std::string_view content, mode_t mode = 0666);
  // The same, empty: for a writer that fills it afterwards (SQLite, the workbook writer).
  Status create_file(const std::filesystem::path& path);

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
