// Writing a file so that readers see either the old file or the whole new one.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/result.h"

namespace vexra::platform::sheet {

// Whether a saved file must reach the disk before it takes its name. A working copy that is
// made again after a crash need not wait for the disk.
enum class Sync { durable, working_copy };

// Calls write(tmp) with a fresh temporary path beside dest, flushes the file it wrote to
// disk (unless a working copy) and renames it onto dest. The temporary file is removed when
// anything fails.
Status write_atomically(const std::filesystem::path& dest,
                        const std::function<Status(const std::filesystem::path& tmp)>& write,
                        Sync sync = Sync::durable);

// A scratch folder under the system temporary folder, removed with the object.
class ScratchDir {
 public:
  static Result<ScratchDir> make(const char* prefix);
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

}  // namespace vexra::platform::sheet
