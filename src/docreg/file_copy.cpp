#include "docreg/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/boxes.h"
#include "core/file_routines.h"
#include "platform/files/file_mode.h"
#include "platform/write_error.h"

namespace vexra::docreg {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

namespace {

constexpr int kInUseTries = 3;

struct CopyFailure {
  std::error_code code;
  std::string what;
};

// A temporary file of its own beside `destination`, closed; its path.
Result<fs::path> temporary_for(const fs::path& destination) {
  std::string pattern = (destination.parent_path() / (copy_temporary_prefix(destination) + "XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    return write_error("cannot make a temporary file in " + destination.parent_path().string(),
                       destination.parent_path(), errno);
  }
  ::close(fd);
  return fs::path(pattern);
}

// One attempt: the content goes to a temporary name, then into place.
Result<CopyOutcome> copy_once(const fs::path& source, const fs::path& destination, bool overwrite,
                              std::error_code& ec) {
  auto tmp = temporary_for(destination);
  if (!tmp) return tmp.error();
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ignore;
      fs::remove(p, ignore);
    }
  } cleanup{*tmp};
  fs::copy_file(source, *tmp, fs::copy_options::overwrite_existing, ec);
  if (ec) return write_error("copying " + source.string(), destination.parent_path(), ec);
  // The copy took the source's mode (a private work file's, say): stored files have one mode.
  VEXRA_TRY(platform::files::give_usual_mode(*tmp));
  if (overwrite) {
    fs::rename(*tmp, destination, ec);
    if (ec) return write_error("replacing " + destination.string(), destination.parent_path(), ec);
    return CopyOutcome::copied;
  }
  // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
  if (::link(tmp->c_str(), destination.c_str()) == 0) return CopyOutcome::copied;
  if (errno == EEXIST) return CopyOutcome::kept_existing;
  ec = std::error_code(errno, std::generic_category());
  return write_error("placing " + destination.string(), destination.parent_path(), ec);
}

}  // namespace

std::string copy_temporary_prefix(const fs::path& destination) {
  const std::string name = destination.filename().string();
  // Named after the destination while that fits, so that a copy cut short can be traced.
  return !name.empty() && name.size() <= 200 ? ".vexra-copy-" + name + "-" : ".vexra-copy-";
}

Result<CopyOutcome> subFileCopy(const core::DbContext& dbs, const fs::path& source,
                                const fs::path& destination, bool make_folder, bool overwrite) {
  std::error_code ec;
  auto fail = [&](const Error& e) -> Result<CopyOutcome> {
    core::show_box(dbs.host(), "subFileCopy:" + e.message, Icon::critical, "Docvane File Error");
    return e;
  };
  if (!fs::is_regular_file(source, ec)) return CopyOutcome::source_missing;
  fs::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) {
    if (!make_folder) {
      return fail(Error(Errc::not_found, "the folder " + folder.string() + " does not exist"));
    }
    VEXRA_TRY(core::MakePath(dbs.host(), (folder / "").string()));
  }
  if (!overwrite && fs::exists(destination, ec)) return CopyOutcome::kept_existing;

  for (int attempt = 1;; ++attempt) {
    ec.clear();
    auto r = copy_once(source, destination, overwrite, ec);
    dbs.host().pump();
    if (r.ok()) return r;
    bool in_use = ec == std::errc::permission_denied || ec == std::errc::device_or_resource_busy ||
                  ec == std::errc::text_file_busy;
    if (!in_use) return fail(r.error());
    if (attempt >= kInUseTries) return r.error();
    Answer a = core::show_box(dbs.host(),
                              "The file is in use\nClose application then select Retry !\n"
                              "If you select Cancel ALL Changes will be deleted\n" +
                                  r.error().message,
                              Icon::critical, "Unable to copy file", Buttons::retry_cancel);
    if (a != Answer::retry) return r.error();
  }
}

Result<CopyOutcome> place_work_copy(const core::DbContext& dbs, const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return CopyOutcome::source_missing;
  const fs::path folder = destination.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) VEXRA_TRY(core::MakePath(dbs.host(), (folder / "").string()));
  // link() is atomic and refuses an existing name, as the copy's last step does. The work
  // copy is thrown away, so the mode the two names share is the stored file's.
  if (::link(source.c_str(), destination.c_str()) == 0) {
    if (Status st = platform::files::give_usual_mode(destination); !st.ok()) {
      fs::remove(destination, ec);
      return st.error();
    }
    return CopyOutcome::copied;
  }
  if (errno == EEXIST) return CopyOutcome::kept_existing;
  return subFileCopy(dbs, source, destination, true, false);
}

}  // namespace vexra::docreg
