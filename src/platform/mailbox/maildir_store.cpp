/*
 * Serves the Store interface from a local Maildir++ tree. inbox_snapshot lists new/ and cur/,
 * orders the files by mtime then name, and fills known_ with each id's path. locate, fetch,
 * move_to_folder and remove use that map first and rescan cur/ and new/ when the file has moved.
 * fetch, move_to_folder, remove, create_folder and append need a logon first. detach_fetch hands
 * out closures that read one file away from the store and later tell whether that same inode is
 * still at the path.
 */
#include "platform/mailbox/maildir_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/mailbox/maildir.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {

namespace {

Clock::time_point mtime_of(const struct stat& st) {
  // Keeps sub-second precision by adding tv_nsec, converted to Clock's duration.
  return Clock::from_time_t(st.st_mtim.tv_sec) +
         std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

Clock::time_point mtime_of(const fs::path& p) {
  struct stat st {};
  // A file that cannot be stat'ed gets the clock's epoch, so it sorts first.
  if (::stat(p.c_str(), &st) != 0) return {};
  return mtime_of(st);
}

}  // namespace

MaildirStore::MaildirStore(std::string profile, fs::path root)
    : profile_(std::move(profile)), root_(std::move(root)) {}

// The password is ignored; logon only makes sure cur/, new/ and tmp/ exist.
Status MaildirStore::logon(const std::string&) {
  // The embedded store has no login: the folder's own permissions guard it.
  VEXRA_TRY(maildir_ensure_layout(root_));
  logged_on_ = true;
  return ok_status();
}

void MaildirStore::logoff() {
  logged_on_ = false;
  known_.clear();
}

Status MaildirStore::require_logon() const {
  if (!logged_on_) return Error(Errc::mail, "the mail store of " + profile_ + " is not logged on");
  return ok_status();
}

Result<std::vector<MessageId>> MaildirStore::inbox_snapshot() {
  VEXRA_TRY(require_logon());
  struct Entry {
    Clock::time_point when;
    std::string name;
    fs::path path;
  };
  std::vector<Entry> entries;
  for (const char* sub : {"new", "cur"}) {
    std::error_code ec;
    // The error_code form of the iterator stops the loop on the first error instead of throwing.
    for (fs::directory_iterator it(root_ / sub, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      entries.push_back({mtime_of(it->path()), name, it->path()});
    }
    if (ec) return Error(Errc::io, "cannot read the Inbox " + (root_ / sub).string() + ": " + ec.message());
  }
  // Oldest first; files with equal mtimes are ordered by name, so the order does not change
  // between runs.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.when != b.when ? a.when < b.when : a.name < b.name;
  });
  // The map is rebuilt on each snapshot, so it holds only what this listing saw.
  known_.clear();
  std::vector<MessageId> ids;
  ids.reserve(entries.size());
  for (auto& e : entries) {
    // The id drops the ":2,..." flags, so it survives a reflag or a move from new/ to cur/.
    MessageId id = maildir_unique_part(e.name);
    known_[id] = e.path;
    ids.push_back(std::move(id));
  }
  return ids;
}

Result<fs::path> MaildirStore::locate(const MessageId& id) {
  // Ids that are empty, hold a '/' or start with a dot are answered as gone without touching the
  // disk.
  if (id.empty() || id.find('/') != std::string::npos || id[0] == '.') return message_gone(id);
  auto it = known_.find(id);
  // The cached path is used only while a file is still there.
  if (it != known_.end() && ::access(it->second.c_str(), F_OK) == 0) return it->second;
  // Moved between new/ and cur/ or reflagged by someone else since the snapshot.
  for (const char* sub : {"cur", "new"}) {
    std::error_code ec;
    for (fs::directory_iterator d(root_ / sub, ec), end; !ec && d != end; d.increment(ec)) {
      if (maildir_unique_part(d->path().filename().string()) == id) {
        known_[id] = d->path();
        return d->path();
      }
    }
  }
  return message_gone(id);
}

Result<Message> MaildirStore::fetch(const MessageId& id) {
  VEXRA_TRY(require_logon());
  auto path = locate(id);
  if (!path) return path.error();
  std::error_code ec;
  // The size is checked before the file is parsed, so an over-limit mail is never read.
  const auto size = fs::file_size(*path, ec);
  if (ec) return message_gone(id);
  VEXRA_TRY(check_size(id, size));
  auto msg = Message::parse_file(*path);
  // The file may vanish between the size check and the read; that counts as gone.
  if (!msg && msg.error().code == Errc::not_found) return message_gone(id);
  if (!msg) return Error(msg.error().code, "message " + id + ": " + msg.error().message);
  msg->set_id(id);
  // The received time is the file's mtime.
  msg->set_received(mtime_of(*path));
  return msg;
}

std::optional<DetachedFetch> MaildirStore::detach_fetch(const MessageId& id) {
  if (!logged_on_) return std::nullopt;
  auto it = known_.find(id);
  // Only ids from the last snapshot qualify; no rescan is done here.
  if (it == known_.end()) return std::nullopt;
  struct File {
    dev_t dev = 0;
    ino_t ino = 0;
  };
  // read stores the device and inode of the file it actually opened; current compares them with
  // what the path names now.
  auto read_file = std::make_shared<File>();  // set by read, looked at by current
  DetachedFetch f;
  // Only the path, the id and the size limit (fixed while logged on) are used off this thread.
  f.read = [this, id, path = it->second, read_file]() -> Result<Message> {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return message_gone(id);
    // fstat on the open descriptor makes the size, inode and mtime all belong to the file being
    // parsed, even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return message_gone(id);
    }
    if (auto size = check_size(id, static_cast<std::uint64_t>(st.st_size)); !size.ok()) {
      ::close(fd);
      return size.error();
    }
    auto msg = Message::parse_fd(fd);
    if (!msg) return Error(msg.error().code, "message " + id + ": " + msg.error().message);
    // Set only after a good parse; until then ino stays 0 and current answers false.
    read_file->dev = st.st_dev;
    read_file->ino = st.st_ino;
    msg->set_id(id);
    msg->set_received(mtime_of(st));
    return msg;
  };
  f.current = [path = it->second, read_file]() {
    struct stat st {};
    // True only when the path still names the inode that was read; a move, reflag or delete makes
    // it false.
    return read_file->ino != 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == read_file->dev &&
           st.st_ino == read_file->ino;
  };
  return f;
}

Status MaildirStore::move_to_folder(const MessageId& id, std::string_view folder) {
  VEXRA_TRY(require_logon());
  VEXRA_TRY(maildir_ensure_folder(root_, folder));
  auto dir = maildir_folder_dir(root_, folder);
  if (!dir) return dir.error();
  // A second try covers another program moving the file from new/ to cur/ meanwhile.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto path = locate(id);
    if (!path) return path.error();
    // The subdirectory and full file name, flags included, are kept: root/cur/X:2,S goes to
    // root/.Archive/cur/X:2,S.
    fs::path target = *dir / path->parent_path().filename() / path->filename();
    if (std::rename(path->c_str(), target.c_str()) == 0) {
      known_.erase(id);
      return ok_status();
    }
    // ENOENT means the file moved after locate; the cache entry is dropped so the next locate
    // rescans.
    if (errno != ENOENT) {
      return Error(Errc::io, "cannot move the message " + id + " to " + std::string(folder) +
                                 ": " + std::strerror(errno));
    }
    known_.erase(id);
  }
  // Both tries found the file gone.
  return message_gone(id);
}

Status MaildirStore::remove(const MessageId& id) {
  VEXRA_TRY(require_logon());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto path = locate(id);
    if (!path) return path.error();
    // Same two tries as move_to_folder: the file may leave new/ for cur/ between locate and
    // unlink.
    if (::unlink(path->c_str()) == 0) {
      known_.erase(id);
      return ok_status();
    }
    if (errno != ENOENT) {
      return Error(Errc::io, "cannot delete the message " + id + ": " + std::strerror(errno));
    }
    known_.erase(id);
  }
  return message_gone(id);
}

Status MaildirStore::create_folder(std::string_view folder) {
  VEXRA_TRY(require_logon());
  return maildir_ensure_folder(root_, folder);
}

Status MaildirStore::append(std::string_view folder, std::string_view raw) {
  VEXRA_TRY(require_logon());
  VEXRA_TRY(maildir_ensure_folder(root_, folder));
  auto dir = maildir_folder_dir(root_, folder);
  if (!dir) return dir.error();
  // Mail stored into a subfolder lands in cur/ marked Seen; mail stored into INBOX lands in new/
  // unread.
  auto delivered = maildir_deliver(*dir, raw, /*seen=*/*dir != root_);
  if (!delivered) return delivered.error();
  return ok_status();
}

}  // namespace vexra::platform::mailbox
