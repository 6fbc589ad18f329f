// Keeps two runs of the installation maker out of one folder, whatever each was given: the
// folder itself, one above it or one below it. Nothing is written for it: the locks are
// flocks on the folders that already exist, released by the kernel when the process ends.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "made_record.h"
#include "platform/result.h"

namespace vexra::tools {

class FolderLock {
 public:
  // Waits until no other run works in `folder` (absolute), then keeps the others out until
  // the lock is destroyed. The nearest folder of `folder` that exists is locked for this run
  // alone and every folder above it is shared, so a run whose folder lies below it waits too,
  // and one whose folder another run has made meanwhile finds it. `waiting(busy)` is called
  // once, with the folder another run holds, when the lock is not free at once; made.go_on()
  // is asked while it waits. Errc::io when a folder cannot be opened or locked.
  static Result<FolderLock> take(const std::filesystem::path& folder, const MadeRecord& made,
                                 const std::function<void(const std::filesystem::path& busy)>& waiting);

  FolderLock(FolderLock&& o) noexcept : fds_(std::move(o.fds_)) { o.fds_.clear(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  FolderLock() = default;
  std::vector<int> fds_;
};

}  // namespace vexra::tools
