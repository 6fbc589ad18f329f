/*
 * Creates a uniquely named folder under the temporary folder with mkdtemp, and removes it with all
 * its contents when the owning object is destroyed. A moved-from object holds an empty path and
 * removes nothing.
 */
#include "platform/sheet/scratch_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vexra::platform::sheet {

namespace fs = std::filesystem;

Result<ScratchDir> ScratchDir::make(const char* prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp fills in the six X's in place, so pattern becomes the folder's path.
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
