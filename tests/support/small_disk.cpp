/*
 * Mounts a size-limited tmpfs over a folder, so tests meet real full and read-only disks. The
 * constructor records a failed mount in why_not_ instead of throwing. fill and empty add and
 * remove one filler file, read_only remounts with the same size, and the destructor detaches the
 * mount.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vexra::testing {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(const fs::path& folder, std::size_t bytes)
    : folder_(folder), size_option_("size=" + std::to_string(bytes)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // Mounting needs privilege. Without it, errno's text is kept and mounted_ stays false.
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, size_option_.c_str()) != 0) {
    why_not_ = "cannot mount a tmpfs on " + folder_.string() + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files in the folder are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
  const int fd = ::open((folder_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'x');
  bool full = false;
  // Whole blocks are written until ENOSPC; then the size halves, 4096, 2048 and so on down to 1,
  // so the last free bytes are taken too. Any other error ends the loop.
  for (std::size_t size = block.size(); size > 0;) {
    if (::write(fd, block.data(), size) >= 0) continue;
    if (errno != ENOSPC) break;
    full = true;
    size /= 2;  // the last bytes, down to one
  }
  ::close(fd);
  return full;
}

void SmallDisk::empty() {
  std::error_code ec;
  fs::remove(folder_ / ".filler", ec);
}

bool SmallDisk::read_only(bool on) {
  // Fails at once when nothing was mounted. The size option is passed again with the remount.
  const unsigned long flags = MS_REMOUNT | (on ? MS_RDONLY : 0);
  return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, flags, size_option_.c_str()) == 0;
}

}  // namespace vexra::testing
