#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/files/file_mode.h"

namespace vexra::platform::files {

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
  fs::perms perms = fs::exists(old) ? old.permissions() : usual_file_perms();
  fs::permissions(tmp, perms, ec);
  fs::rename(tmp, dest, ec);
  if (ec) return fail(Error(Errc::io, "cannot move the saved file onto " + dest.string() + ": " + ec.message()));
  return ok_status();
}

Status write_file_atomic(const fs::path& path, std::string_view content, Sync sync) {
  return write_atomically(
      path,
      [&](const fs::path& tmp) -> Status {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) return Error(Errc::io, "cannot write " + path.string());
        return ok_status();
      },
      sync);
}

}  // namespace vexra::platform::files
