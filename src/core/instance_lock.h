// Single-instance lock: an flock on a file in the local configuration folder, held for the
// life of the object (the kernel releases it when the process dies, so a crash never leaves
// a stale lock).
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vexra::core {

class InstanceLock {
 public:
  // Errc::busy when another process holds the lock.
  static Result<InstanceLock> acquire(const std::filesystem::path& lock_file);
  InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vexra::core
