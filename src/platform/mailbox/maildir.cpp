/*
 * Does the on-disk Maildir++ work: making cur/, new/ and tmp/, mapping folder names to
 * dot-directories, making unique file names and delivering mail. Each delivery is written and
 * fsynced into tmp/ first. maildir_deliver then renames it into new/ or cur/, and
 * maildir_deliver_as hard-links it into new/ under a fixed name. Either way no half-written file
 * ever appears there. maildir_deliver_once looks for the name in cur/ before linking, so a
 * repeated delivery is kept once.
 */
#include "platform/mailbox/maildir.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "platform/mailbox/names.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {

namespace {
// Takes err as an argument because callers save errno before close or unlink can change it.
Error io_error(const std::string& what, const fs::path& p, int err) {
  return Error(Errc::io, what + " " + p.string() + ": " + std::strerror(err));
}
}  // namespace

Status maildir_ensure_layout(const fs::path& dir) {
  for (const char* sub : {"cur", "new", "tmp"}) {
    std::error_code ec;
    // create_directories also makes `dir` itself and succeeds when the directory is already there.
    fs::create_directories(dir / sub, ec);
    if (ec) return Error(Errc::io, "cannot make the mail folder " + (dir / sub).string() + ": " + ec.message());
  }
  return ok_status();
}

Result<fs::path> maildir_folder_dir(const fs::path& root, std::string_view folder) {
  // The INBOX test ignores ASCII case. Other names pass check_folder_name, then "Archive" becomes
  // root/.Archive.
  if (g_ascii_strcasecmp(std::string(folder).c_str(), "INBOX") == 0) return root;
  VEXRA_TRY(check_folder_name(folder));
  return root / ("." + to_imap_utf7(folder));
}

Status maildir_ensure_folder(const fs::path& root, std::string_view folder) {
  auto dir = maildir_folder_dir(root, folder);
  if (!dir) return dir.error();
  VEXRA_TRY(maildir_ensure_layout(*dir));
  if (*dir != root) {
    // Only subfolders get the maildirfolder marker. O_CREAT without O_TRUNC leaves an existing
    // marker as it is.
    int fd = ::open((*dir / "maildirfolder").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return io_error("cannot mark the mail folder", *dir, errno);
    ::close(fd);
  }
  return ok_status();
}

std::string maildir_unique_name() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  char host[256] = "localhost";
  // The "localhost" initializer zeroes the rest of the array and only sizeof-1 bytes are offered,
  // so the name stays NUL-terminated even if cut short.
  gethostname(host, sizeof host - 1);
  std::string h;
  for (const char* p = host; *p; ++p) {
    // '/' and ':' would break the file name and the flags part.
    if (*p == '/') h += "\\057";
    else if (*p == ':') h += "\\072";
    else h += *p;
  }
  // The parts run seconds, ".M" microseconds, "P" pid, "R" random, "." host, for example
  // "1000.M5P77R9.box"; randombytes_random needs sodium_init to have run first.
  return std::to_string(tv.tv_sec) + ".M" + std::to_string(tv.tv_usec) + "P" +
         std::to_string(getpid()) + "R" + std::to_string(randombytes_random()) + "." + h;
}

namespace {

// `data` written and synced into dir/tmp/<name>.
Result<fs::path> write_tmp(const fs::path& dir, std::string_view data, const std::string& name) {
  fs::path tmp = dir / "tmp" / name;
  // O_EXCL never opens a file that is already there.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return io_error("cannot deliver into", dir, errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return io_error("cannot write", tmp, err);
    }
    done += static_cast<size_t>(n);
  }
  // fsync comes before the rename or link, so the data is on disk before the name appears in new/
  // or cur/.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return io_error("cannot write", tmp, err);
  }
  return tmp;
}

}  // namespace

Result<fs::path> maildir_deliver(const fs::path& dir, std::string_view data, bool seen) {
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium cannot start");
  VEXRA_TRY(maildir_ensure_layout(dir));
  std::string name = maildir_unique_name();
  auto written = write_tmp(dir, data, name);
  if (!written) return written.error();
  const fs::path& tmp = *written;
  // A seen mail goes to cur/ with the info suffix ":2,S"; an unseen one goes to new/ with no
  // suffix.
  fs::path final_path = seen ? dir / "cur" / (name + ":2,S") : dir / "new" / name;
  if (std::rename(tmp.c_str(), final_path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return io_error("cannot deliver", final_path, err);
  }
  return final_path;
}

Result<fs::path> maildir_deliver_once(const fs::path& dir, std::string_view data, const std::string& name) {
  // '/' would leave new/, ':' would start the flags part, and a leading dot makes a file that the
  // store's snapshot skips.
  if (name.empty() || name.find_first_of("/:") != std::string::npos || name[0] == '.') {
    return Error(Errc::invalid_argument, "not a mail file name: " + name);
  }
  VEXRA_TRY(maildir_ensure_layout(dir));
  // A reader that has seen it moved it to cur/ with its flags; an outbox is read by tests and
  // people, who leave these few.
  for (const char* flags : {"", ":2,", ":2,S"}) {
    fs::path seen = dir / "cur" / (name + flags);
    if (::access(seen.c_str(), F_OK) == 0) return seen;
  }
  // Of two deliveries of one mail, the first is kept.
  auto delivered = maildir_deliver_as(dir, data, name);
  // Another delivery linked this name first; its path is returned as the result.
  if (!delivered && delivered.error().code == Errc::duplicate) return dir / "new" / name;
  return delivered;
}

Result<fs::path> maildir_deliver_as(const fs::path& dir, std::string_view data, const std::string& name) {
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium cannot start");
  // The tmp file gets its own unique name; `name` is used only for the link.
  auto written = write_tmp(dir, data, maildir_unique_name());
  if (!written) return written.error();
  const fs::path final_path = dir / "new" / name;
  // link() does not replace.
  const int rc = ::link(written->c_str(), final_path.c_str());
  // errno is saved before unlink can overwrite it.
  const int err = errno;
  ::unlink(written->c_str());
  if (rc == 0) return final_path;
  if (err == EEXIST) return Error(Errc::duplicate, final_path.string() + " is there already");
  return io_error("cannot deliver", final_path, err);
}

std::string maildir_unique_part(const std::string& file_name) {
  // "123.M4P5R6.host:2,S" gives "123.M4P5R6.host"; a name with no colon is returned whole.
  auto colon = file_name.find(':');
  return colon == std::string::npos ? file_name : file_name.substr(0, colon);
}

}  // namespace vexra::platform::mailbox
