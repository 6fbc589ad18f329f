#include "platform/sheet/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vexra::platform::sheet {

namespace fs = std::filesystem;

Status write_atomically(const fs::path& dest, const std::function<Status(const fs::path&)>& write, Sync sync) {
  fs::path dir = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
  std::string pattern = (dir / ("." + dest.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0)
    return Error(Errc::io, "cannot create a temporary file beside " + dest.string() + ": " +
                               std::strerror(errno));
  ::close(fd);
  fs::path tmp = pattern;
  auto fail = [&](Error e) {
    std::error_code ec;
    fs::remove(tmp, ec);
    return e;
  };
  if (Status st = write(tmp); !st) return fail(st.error());
  if (sync == Sync::durable) {
    fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      std::string why = std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return fail(Error(Errc::io, "cannot flush " + tmp.string() + ": " + why));
    }
    ::close(fd);
  }
  // mkstemp makes the file private: keep the mode of the file replaced, else the usual one.
  std::error_code ec;
  fs::file_status old = fs::status(dest, ec);
  fs::perms perms = fs::exists(old) ? old.permissions() : fs::perms(0644);
  fs::permissions(tmp, perms, ec);
  fs::rename(tmp, dest, ec);
  if (ec) return fail(Error(Errc::io, "cannot move the saved file onto " + dest.string() + ": " + ec.message()));
  return ok_status();
}

Result<ScratchDir> ScratchDir::make(const char* prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    return Error(Errc::io, "cannot create a scratch folder under " + base.string() + ": " +
                               std::strerror(errno));
  return ScratchDir(fs::path(pattern));
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace vexra::platform::sheet
