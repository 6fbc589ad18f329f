/*
 * Extracts the plain files of a ZIP or cabinet archive into one destination folder, flattening
 * every stored path to its bare file name. extract() drives a detail::Reader over the entries. It
 * judges each name with safe_file_name and refuses duplicates under compare_names order. It then
 * streams each entry's data into a new file inside a Staging folder made beside the destination. A
 * Budget is charged before each write (declared size) and during it (actual bytes), so a size or
 * ratio cap stops extraction early. Files reach the destination only through Staging::commit after
 * every entry is written; an earlier return discards them when the Staging destructor removes its
 * folder.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "platform/archive/archive.h"
#include "platform/archive/names.h"
#include "platform/archive/reader.h"
#include "platform/write_error.h"

namespace vexra::platform::archive {
namespace fs = std::filesystem;

namespace {

// A failed call in `folder`, by its errno.
Error io_error(const std::string& what, const fs::path& folder) { return write_error(what, folder, errno); }

// A private folder beside the destination (same file system, so moving is a rename). It and
// whatever is in it go away unless commit() moved them into place.
class Staging {
 public:
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl becomes the real folder path. For dest
  // "out/docs" the template is "out/.docs.part-XXXXXX".
  static Result<std::unique_ptr<Staging>> make(const fs::path& dest) {
    std::error_code ec;
    // A bare name such as "docs" has an empty parent, so the current folder is used.
    fs::path parent = dest.parent_path().empty() ? fs::path(".") : dest.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return write_error(parent.string(), parent.parent_path(), ec);
    std::string tmpl = (parent / ("." + dest.filename().string() + ".part-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return io_error("cannot make a staging folder in " + parent.string(), parent);
    // The object owns the path before the open, so a failing open still has the folder removed by
    // the destructor.
    std::unique_ptr<Staging> s(new Staging(tmpl));
    // The folder is held open so that entries are created with openat relative to this handle
    // rather than by path.
    s->fd_ = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s->fd_ < 0) return io_error(tmpl, parent);
    return s;
  }

  // Deletes the folder and anything left in it unless commit cleared path_; errors are dropped
  // because a destructor cannot report them.
  ~Staging() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }

  int fd() const { return fd_; }

  // Moves the staged files into dest: the whole folder at once when dest is new.
  Status commit(const fs::path& dest, const std::vector<ExtractedFile>& files) {
    // When dest does not exist yet, one rename moves the whole folder, and clearing path_ keeps
    // the destructor from deleting it.
    if (::rename(path_.c_str(), dest.c_str()) == 0) {
      path_.clear();
      return ok_status();
    }
    // These errno values mean dest is already there; any other value is reported as a failed move.
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR)
      return io_error("cannot move extracted files to " + dest.string(), dest.parent_path());
    std::error_code ec;
    if (!fs::is_directory(dest, ec))
      return Error(Errc::io, dest.string() + " exists and is not a folder");
    // Every target is checked before anything moves, so one folder in the way refuses the whole
    // set instead of half of it.
    for (const auto& f : files)
      if (fs::is_directory(fs::symlink_status(f.path, ec)))
        return Error(Errc::io, f.path.string() + " is a folder; not replaced by an extracted file");
    // Each f.path is dest/name, so its staged copy is the same file name under path_.
    for (std::size_t i = 0; i < files.size(); ++i) {
      fs::path from = path_ / files[i].path.filename();
      if (::rename(from.c_str(), files[i].path.c_str()) != 0) {
        Error e = io_error("cannot move " + from.string() + " to " + files[i].path.string(), dest);
        // On a failed move, the files already moved (indices below i) are removed from dest; the
        // rest stay in staging for the destructor.
        for (std::size_t k = 0; k < i; ++k) fs::remove(files[k].path, ec);
        return e;
      }
    }
    return ok_status();
  }

 private:
  explicit Staging(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
  int fd_ = -1;
};

// Running total of expanded bytes against the byte and ratio caps.
class Budget {
 public:
  // Holds limits by reference, so the Limits object must outlive the Budget.
  Budget(const Limits& limits, std::uint64_t archive_size, std::string archive_name)
      : limits_(limits), archive_size_(archive_size), name_(std::move(archive_name)) {}

  // Before writing an entry: would its declared size break a cap?
  Status admit(std::uint64_t declared) const { return check(total_ + declared); }

  // The total runs across all entries of the archive, not per file.
  Status add(std::uint64_t n) {
    total_ += n;
    return check(total_);
  }

 private:
  Status check(std::uint64_t total) const {
    if (total > limits_.max_total_bytes)
      return Error(Errc::refused, name_ + " expands to more than " +
                                      std::to_string(limits_.max_total_bytes) + " bytes");
    // The ratio cap applies only once the total passes ratio_floor, and the product is taken in
    // 128 bits so it cannot overflow. Example: with max_ratio 100, a 1000-byte archive is refused
    // once it expands past 100000 bytes, provided that is above the floor.
    if (total > limits_.ratio_floor &&
        static_cast<unsigned __int128>(total) >
            static_cast<unsigned __int128>(limits_.max_ratio) * archive_size_)
      return Error(Errc::refused, name_ + " expands to more than " +
                                      std::to_string(limits_.max_ratio) + " times its size");
    return ok_status();
  }

  const Limits& limits_;
  std::uint64_t archive_size_;
  std::string name_;
  std::uint64_t total_ = 0;
};

// write may accept fewer bytes than asked; the loop resubmits the rest and retries calls
// interrupted by a signal.
Status write_all(int fd, std::string_view data, const fs::path& where) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error(where.string(), where.parent_path());
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

// Makes the set of taken names ignore ASCII case, so "A.pdf" and "a.pdf" count as one name.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return compare_names(a, b) < 0; }
};

Error refuse_kind(const std::string& archive_name, const Entry& e) {
  const char* what = e.kind == EntryKind::symlink   ? "a symbolic link"
                     : e.kind == EntryKind::hardlink ? "a hard link"
                                                     : "not a regular file";
  return Error(Errc::refused, archive_name + ": entry \"" + e.stored_name + "\" is " + what +
                                  "; only plain files are extracted");
}

}  // namespace

Result<std::vector<ExtractedFile>> extract(const fs::path& archive, const fs::path& dest_in,
                                           const Limits& limits) {
  // Normalising keeps a trailing slash as an empty file name ("out/" stays "out/"), so the parent
  // is taken to get "out".
  fs::path dest = dest_in.lexically_normal();
  if (dest.filename().empty()) dest = dest.parent_path();
  if (dest.empty()) return Error(Errc::invalid_argument, "no destination folder given");

  auto opened = detail::Reader::open(archive, limits);
  if (!opened) return opened.error();
  detail::Reader& reader = **opened;
  const std::string archive_name = archive.filename().string();

  // Staging is made only after the reader opened, so an unreadable archive leaves no staging
  // folder.
  auto staging = Staging::make(dest);
  if (!staging) return staging.error();
  Budget budget(limits, reader.archive_size(), archive_name);
  std::set<std::string, NameLess> taken;
  std::vector<ExtractedFile> files;

  while (true) {
    auto next = reader.next();
    if (!next) return next.error();
    if (!*next) break;
    const Entry& entry = **next;
    // Stored folders are flattened away, so their entries carry nothing to write.
    if (entry.kind == EntryKind::directory) continue;
    if (entry.kind != EntryKind::file) return refuse_kind(archive_name, entry);
    if (entry.encrypted)
      return Error(Errc::unsupported, archive_name + ": entry \"" + entry.stored_name +
                                          "\" is encrypted; encrypted archives are not extracted");
    auto name = safe_file_name(entry.stored_name);
    if (!name) return Error(Errc::refused, archive_name + ": " + name.error().message);
    if (!taken.insert(*name).second)
      return Error(Errc::refused, archive_name + ": two entries would both be written as \"" +
                                      *name + "\"");
    // A declared size, when the archive gives one, is checked before any byte is written; the sink
    // below charges the actual bytes.
    if (entry.size) VEXRA_TRY(budget.admit(*entry.size));

    // O_EXCL and O_NOFOLLOW make creation fail if the name already exists in staging, even as a
    // link.
    int fd = ::openat((*staging)->fd(), name->c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return io_error("cannot create " + (dest / *name).string(), dest);
    std::uint64_t size = 0;
    Status read = reader.read_data([&](std::string_view block) -> Status {
      VEXRA_TRY(budget.add(block.size()));
      size += block.size();
      return write_all(fd, block, dest / *name);
    });
    // The file is closed whatever the read gave; a close error is reported only when the read
    // succeeded, otherwise the read's own error is returned.
    if (::close(fd) != 0 && read.ok()) return io_error((dest / *name).string(), dest);
    if (!read.ok()) return read.error();
    // The recorded path is the final one under dest; commit derives the staged name from its file
    // name.
    files.push_back({dest / *name, entry.stored_name, size});
  }
  // One more time check after the last entry, before anything is moved into place.
  VEXRA_TRY(reader.check_time());
  VEXRA_TRY((*staging)->commit(dest, files));
  return files;
}

}  // namespace vexra::platform::archive
