/*
 * File helpers: existence checks, wildcard lookup, path splitting, folder creation, deleting or
 * moving every file that shares a base name, running a program and waiting, and the host name.
 * DeleteFiles and MoveFile both validate the base with check_base, list the matching names with
 * files_of_base, then act file by file. MoveFile's copy and delete steps go through move_step,
 * which shows the in-use Retry/Cancel box with bounded retries. Boxes go to the caller's ui host,
 * and waits pump it.
 */
#include "core/file_routines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/text_routines.h"
#include "platform/text/case.h"
#include "platform/write_error.h"

namespace vexra::core {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;
namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::Box;
using platform::ui::Buttons;
using platform::ui::Icon;

namespace {

// "*" and "?" only, as a user types them; everything else is literal.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Greedy matching that backtracks to the last star, with ASCII case ignored. For "*.dwg" against
  // "A.B.DWG", the star grows one character at a time until ".DWG" matches the rest. Trailing
  // stars are consumed at the end, so an empty name matches only a pattern of stars.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Backtracks: the last star absorbs one more name character, and matching resumes just after
      // it.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Looks only at the owner write bit, not at this process's rights; a file that cannot be examined
// is not read-only.
bool is_read_only(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  return !ec && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Compares whole path parts, so a name such as "a..b" passes and only a ".." step is refused.
bool has_parent_step(std::string_view path) {
  for (const auto& part : fs::path(path))
    if (part == "..") return true;
  return false;
}

// A base path (folder + name without extension) that is safe to act on.
Status check_base(std::string_view base) {
  if (base.empty()) return Error(Errc::invalid_argument, "no file name given");
  if (base.front() != '/') return Error(Errc::refused, "file name '" + std::string(base) + "' is not a full path");
  if (base.back() == '/') return Error(Errc::refused, "file name '" + std::string(base) + "' names a folder");
  if (has_parent_step(base)) return Error(Errc::refused, "file name '" + std::string(base) + "' holds '..'");
  return ok_status();
}

// Names in folder that are base + "." + anything (base compared without regard to case),
// sorted so the order does not depend on the file system.
Result<std::vector<std::string>> files_of_base(const fs::path& folder, std::string_view base) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder gives an empty list, not an error. An error part way through listing becomes
  // an io error.
  if (!fs::exists(folder, ec)) return names;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    std::string name = it->path().filename().string();
    // The name must be longer than the base and have a dot right after it. Base DRAW takes
    // "draw.dwg" and "DRAW.a.gz", but not "DRAWING.dwg" or "DRAW".
    if (name.size() > base.size() && name[base.size()] == '.' &&
        ascii_iequals(std::string_view(name).substr(0, base.size()), base))
      names.push_back(std::move(name));
  }
  if (ec) return Error(Errc::io, "cannot list " + folder.string() + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

Box stop_box(std::string title, std::string text) {
  Box b;
  b.title = std::move(title);
  b.text = std::move(text);
  b.icon = Icon::critical;
  return b;
}

// Permission and busy errors count as "in use" and get the Retry box; any other error gets a stop
// box and ends the step.
bool denied(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::text_file_busy || ec == std::errc::device_or_resource_busy;
}

constexpr int kMaxInUseRetries = 3;  // an unattended host answers Retry, so retries are bounded

// One step of MoveFile with its two boxes: "file in use" (Retry/Cancel) and any other error.
template <class Step>
Status move_step(platform::ui::Host& host, const std::string& what, Step step) {
  // Retry answers allow up to four attempts in all. On the fourth failure the box is still shown,
  // but the step fails whatever the answer.
  for (int retries = 0;; ++retries) {
    std::error_code ec = step();
    if (!ec) return ok_status();
    if (!denied(ec)) {
      host.message_box(stop_box("Docvane File Error - File Not Recovered", "MoveFile:" + ec.message()));
      return Error(Errc::io, what + ": " + ec.message());
    }
    Box box = stop_box("Vexra Server", "The file is in use\nClose application then select Retry !\n"
                                       "If you select Cancel ALL Changes will be lost\n" + ec.message());
    box.buttons = Buttons::retry_cancel;
    if (host.message_box(box) != Answer::retry || retries >= kMaxInUseRetries)
      return Error(Errc::io, what + ": file in use (" + ec.message() + ")");
  }
}

}  // namespace

// stat follows links, and a folder counts as existing. An empty path is treated as EINVAL. The
// error text is set only for errors other than not found.
bool fnFileExists(const fs::path& path, std::string* error) {
  if (error) error->clear();
  struct stat st;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) return true;
  int err = path.empty() ? EINVAL : errno;
  if (error && err != ENOENT && err != ENOTDIR) {
    if (err == EACCES || err == EPERM || err == EINVAL) *error = "Unable to access file:" + path.string();
    else *error = std::strerror(err);
  }
  return false;
}

// The folder part keeps its trailing slash; with no slash the current folder is searched. Dot
// files are skipped unless the pattern starts with a dot. Returns CharCount of the first match in
// directory order. Returns 0 when nothing matches or the folder cannot be read.
std::size_t CheckFileExists(std::string_view pattern) {
  auto slash = pattern.rfind('/');
  fs::path folder = slash == std::string_view::npos ? fs::path(".") : fs::path(pattern.substr(0, slash + 1));
  std::string_view name_pattern = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (name_pattern.empty()) return 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    std::string name = it->path().filename().string();
    if (it->is_directory(kind_ec) || (name.front() == '.' && name_pattern.front() != '.')) continue;
    if (wildcard_match(name_pattern, name)) return CharCount(name);
  }
  return 0;
}

// Only a dot after the last slash counts, and the dot is included: "x.tar.gz" gives ".gz", and
// "/a.b/c" gives "".
std::string fnGetFileExtension(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  return std::string(path.substr(dot));
}

// With no dot, both outputs are left untouched. An empty path clears only extension. A dot in a
// folder name also counts here: "/a.b/c" gives ".b/c" with dot_index 2.
void SplitExtension(std::string_view path, std::string& extension, std::size_t& dot_index) {
  if (path.empty()) {
    extension.clear();
    return;
  }
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return;
  extension = path.substr(dot);
  dot_index = dot;
}

// The folder keeps its trailing slash; with no slash both outputs are left untouched.
void SplitFilePath(std::string_view path, std::string& folder, std::string& name) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return;
  folder = path.substr(0, slash + 1);
  name = path.substr(slash + 1);
}

// Unlike SplitFilePath, the folder loses its slash, and both parts are upper-cased.
void SplitPathUpper(std::string_view path, std::string& folder, std::string& name) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return;
  folder = ascii_upper(path.substr(0, slash));
  name = ascii_upper(path.substr(slash + 1));
}

// Trims spaces, then creates each prefix ending before a slash in turn. "/data/x/file.txt" makes
// /data and /data/x. A folder is only made when a slash follows it. Existing entries, a dangling
// link included, are skipped. The first failure shows a box and stops.
Status MakePath(platform::ui::Host& host, std::string_view path) {
  auto first = path.find_first_not_of(' ');
  if (first == std::string_view::npos) return ok_status();
  path = path.substr(first, path.find_last_not_of(' ') - first + 1);
  // The root "/" is never a level; a last part without a "/" after it is a file name.
  for (auto slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    fs::path level(path.substr(0, slash));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(level, ec)) || fs::exists(level, ec)) continue;
    if (fs::create_directory(level, ec); !ec) continue;
    Box box;
    box.text = "Unable create path " + level.string() + "\n" + ec.message() + "You may not have the rights";
    host.message_box(box);
    return write_error("cannot make folder " + level.string(), level.parent_path(), ec);
  }
  return ok_status();
}

// Refuses folders and files without the owner write bit. Success means the file no longer exists
// afterwards.
bool fnDeleteFile(const fs::path& path) {
  if (!fnFileExists(path)) return false;
  std::error_code ec;
  if (fs::is_directory(path, ec) || is_read_only(path)) return false;
  fs::remove(path, ec);
  return !fnFileExists(path);
}

Status DeleteFiles(platform::ui::Host& host, std::string_view base, bool force, const fs::path& local_folder) {
  // The exact base RUDDRAW means RUDDRAW in the local folder.
  std::string full = base == "RUDDRAW" ? (local_folder / "RUDDRAW").string() : std::string(base);
  auto fail = [&](const Error& e) -> Status {
    host.message_box(stop_box("Docvane", "Unable to carry out important function (Deleting Files)\n" + e.message));
    return e;
  };
  if (auto ok = check_base(full); !ok) return fail(ok.error());

  auto slash = full.rfind('/');
  fs::path folder = full.substr(0, slash + 1);
  std::string name = full.substr(slash + 1);
  auto names = files_of_base(folder, name);
  if (!names) return fail(names.error());

  std::string left;
  for (const auto& n : *names) {
    fs::path p = folder / n;
    if (!fnFileExists(p)) continue;
    // Adds the owner write bit so fnDeleteFile's read-only check passes; an error here is ignored.
    if (force || is_read_only(p)) {
      std::error_code ec;
      fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    // Keeps going past a failure and returns one io error naming every file left. That error shows
    // no box; only validation and listing failures do.
    if (!fnDeleteFile(p)) left += (left.empty() ? "" : ", ") + p.string();
  }
  if (!left.empty()) return Error(Errc::io, "could not delete " + left);
  return ok_status();
}

Status MoveFile(platform::ui::Host& host, std::string& source, std::string& destination, std::string_view mode,
                std::string_view extension, const fs::path& local_folder) {
  const std::string ext = ascii_upper(extension);
  // The cleaned names are written back through the caller's references.
  source = CleanStr(source);
  destination = CleanStr(destination);
  if (source.empty() || destination.empty()) {
    Box first;
    first.title = "Docvane";
    first.icon = Icon::exclamation;
    first.text =
        "There is a serious problem. Docvane has been asked to move a file\n"
        "without a description. This can't be done. Please note the name of the file you were\n"
        "working on, and copy the file\n" +
        (local_folder / "RUDDRAW").string() + ".* to somewhere safe";
    host.message_box(first);
    Box second;
    second.title = "Vexra Server";
    second.icon = Icon::information;
    second.text = "The Input file location is " + source + "\nThe Output file location is " + destination;
    host.message_box(second);
    return Error(Errc::invalid_argument, "file move without a source or destination name");
  }
  for (const auto& base : {source, destination}) {
    if (auto ok = check_base(base); !ok) {
      host.message_box(stop_box("Docvane File Error - File Not Recovered", "MoveFile:" + ok.error().message));
      return ok.error();
    }
  }

  auto slash = source.rfind('/');
  fs::path folder = source.substr(0, slash + 1);
  std::string base = source.substr(slash + 1);
  auto names = files_of_base(folder, base);
  if (!names) {
    host.message_box(stop_box("Docvane File Error - File Not Recovered", "MoveFile:" + names.error().message));
    return names.error();
  }

  // CLEAR copies and then deletes the source. CLEAR2 skips the copy and deletes the source when a
  // file already sits at the target. Other modes only copy. .D_I files are never copied, and
  // REDLINES skips files whose suffix equals extension.
  const bool clear = mode == "CLEAR" || mode == "CLEAR2";
  for (const auto& n : *names) {
    // The whole suffix after the base name: two files 'X.a.gz' and 'X.b.gz' must not meet
    // on one target.
    const std::string suffix = n.substr(base.size());
    const std::string upper = ascii_upper(suffix);
    const fs::path from = folder / n;
    // For example, source "/w/DRAW" holding "DRAW.a.gz", moved to "/s/D1", gives the target
    // "/s/D1.a.gz".
    const fs::path to = destination + suffix;
    std::error_code same_ec;
    // equivalent is false with an error when the target does not exist yet, which counts as two
    // different files.
    if (fs::equivalent(from, to, same_ec)) {
      // Copying onto itself would "succeed" and CLEAR would then delete the only copy.
      Error e(Errc::invalid_argument, from.string() + " and " + to.string() + " are the same file");
      host.message_box(stop_box("Docvane File Error - File Not Recovered", "MoveFile:" + e.message));
      return e;
    }
    if (mode != "CLEAR2" && upper != ".D_I" && !(mode == "REDLINES" && upper == ext)) {
      VEXRA_TRY(move_step(host, "cannot copy " + from.string() + " to " + to.string(), [&] {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return ec;
      }));
    }
    // The source is removed only when a file sits at the target.
    if (clear && fnFileExists(to)) {
      VEXRA_TRY(move_step(host, "cannot delete " + from.string(), [&] {
        std::error_code ec;
        fs::remove(from, ec);
        return ec;
      }));
    }
  }
  // The host is pumped once, after every file is handled.
  host.pump();
  return ok_status();
}

// Splits the command line into arguments and has the runner run it, pumping the host while it
// waits. A status only: the runner's result value is not examined beyond success.
Status RunAndWait(platform::ui::Host& host, platform::proc::Runner& runner, std::string_view command_line) {
  auto argv = platform::proc::split_command_line(command_line);
  VEXRA_TRY(argv);
  if (argv->empty()) return Error(Errc::invalid_argument, "the command line names no program");
  platform::proc::Command cmd(std::move(*argv));
  cmd.pump = [&host] { host.pump(); };
  auto done = runner.run(cmd);
  VEXRA_TRY(done);
  return ok_status();
}

void WaitSeconds(platform::ui::Host& host, int seconds) {
  using Clock = std::chrono::steady_clock;
  // A negative count waits not at all. Between pumps the loop sleeps at most 50 ms, so 2 seconds
  // gives about 40 pumps.
  const auto until = Clock::now() + std::chrono::seconds(std::max(seconds, 0));
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    host.pump();
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
  }
}

std::string GetComputerNameStr() {
  char buf[1024] = {};
  // Passing one byte less than the buffer keeps a terminating zero even when the name is cut
  // short. A failure gives "".
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return std::string(buf, ::strnlen(buf, sizeof buf));
}

}  // namespace vexra::core
