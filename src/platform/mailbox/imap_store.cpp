/*
 * Talks IMAP to a mail server through a CurlSession and names every Inbox message by its UID.
 * logon opens the session and records whether the server offers MOVE and UIDPLUS. The other
 * operations fail until then; they send UID commands to the Inbox URL and read the text replies
 * with the free parsing functions. fetch reads the date and size first, then streams the whole
 * message into an unnamed temporary file for Message::parse_fd. Folders are made on demand and
 * remembered in folders_known_ until logoff or the next logon.
 */
#include "platform/mailbox/imap_store.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/mailbox/names.h"
#include "platform/mailbox/outgoing.h"

namespace vexra::platform::mailbox {

namespace {

// An open file in the temporary folder with no name, gone when closed.
Result<int> anonymous_file() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return Error(Errc::io, "no temporary folder for a fetched message: " + ec.message());
  // O_TMPFILE gives a file that has no directory entry at all, readable and writable only by the
  // owner (0600).
  const int fd = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string tmpl = (dir / "vexra-fetch-XXXXXX").string();
  // Fallback where O_TMPFILE is refused: make a named file, then unlink the name at once, so
  // either way the file vanishes when the descriptor is closed.
  const int named = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (named < 0) return Error(Errc::io, "cannot make a working copy in " + dir.string() + ": " + std::strerror(errno));
  ::unlink(tmpl.c_str());
  return named;
}

// Accepts 1 to 10 ASCII digits, except the single "0". Ids go into command text and URLs, so
// callers answer any other id as a gone message without asking the server.
bool is_uid(std::string_view id) {
  return !id.empty() && id.size() <= 10 && std::all_of(id.begin(), id.end(), [](char c) {
           return c >= '0' && c <= '9';
         }) && id != "0";
}


// Matches `word` only as a whole token: it must start the text or follow a space, and end the text
// or be followed by a space, CR or LF. In "IMAP4rev1 MOVE\r\n" "MOVE" matches, but in "X-MOVEFAST"
// it does not.
bool contains_word(std::string_view text, std::string_view word) {
  size_t pos = 0;
  while ((pos = text.find(word, pos)) != std::string_view::npos) {
    bool start = pos == 0 || text[pos - 1] == ' ';
    size_t end = pos + word.size();
    bool stop = end == text.size() || text[end] == ' ' || text[end] == '\r' || text[end] == '\n';
    if (start && stop) return true;
    // Searching goes on past a match that was only part of a longer token.
    pos = end;
  }
  return false;
}

// Splits on LF and drops one trailing CR per line. No empty line follows a final newline:
// "a\r\nb\r\n" gives {"a","b"}. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    pos = nl + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> parse_search_uids(std::string_view response) {
  std::vector<std::string> uids;
  for (auto line : lines_of(response)) {
    // rfind(..., 0) tests for a prefix; only untagged SEARCH lines carry UIDs.
    if (line.rfind("* SEARCH", 0) != 0) continue;
    // Drops the 8 characters of "* SEARCH"; the spaces after it are skipped below.
    line.remove_prefix(8);
    size_t pos = 0;
    while (pos < line.size()) {
      while (pos < line.size() && line[pos] == ' ') ++pos;
      size_t end = line.find(' ', pos);
      if (end == std::string_view::npos) end = line.size();
      std::string_view tok = line.substr(pos, end - pos);
      if (is_uid(tok)) uids.emplace_back(tok);
      pos = end;
    }
  }
  // Orders digit strings numerically without converting them: shorter first, then lexically, so
  // "9" comes before "10". Duplicates are kept.
  std::sort(uids.begin(), uids.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return uids;
}

std::optional<std::uint64_t> parse_fetch_size(std::string_view response) {
  const auto at = response.find("RFC822.SIZE ");
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t size = 0;
  // 12 is the length of "RFC822.SIZE "; "(RFC822.SIZE 4096)" gives 4096. No digits there, or a
  // number too big for uint64, gives nullopt.
  const char* begin = response.data() + at + 12;
  const auto [end, ec] = std::from_chars(begin, response.data() + response.size(), size);
  if (ec != std::errc() || end == begin) return std::nullopt;
  return size;
}

std::optional<Clock::time_point> parse_internaldate(std::string_view response, std::string_view uid) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string uid_word = "UID " + std::string(uid);
  for (auto line : lines_of(response)) {
    // Only untagged FETCH lines naming this UID count. The UID must be followed by a space or ')',
    // so UID 12 never matches "UID 123".
    if (line.rfind("* ", 0) != 0 || line.find(" FETCH ") == std::string_view::npos) continue;
    if (line.find(uid_word + " ") == std::string_view::npos &&
        line.find(uid_word + ")") == std::string_view::npos) {
      continue;
    }
    auto at = line.find("INTERNALDATE \"");
    if (at == std::string_view::npos) continue;
    // 14 is the length of `INTERNALDATE "`. The 26 characters after it are the fixed-width
    // date-time.
    std::string date(line.substr(at + 14, 26));  // "17-Jul-1996 02:44:25 -0700"
    if (date.size() < 26) continue;
    // A one-digit day comes padded with a space, as " 7-Jul-..."; it becomes "07-...".
    if (date[0] == ' ') date[0] = '0';
    struct tm tm {};
    char mon[4] = {};
    int off = 0;
    char sign = '+';
    // All eight fields must be read, or the line is skipped.
    if (std::sscanf(date.c_str(), "%2d-%3c-%4d %2d:%2d:%2d %c%4d", &tm.tm_mday, mon, &tm.tm_year,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &sign, &off) != 8) {
      continue;
    }
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i) {
      if (std::strncmp(mon, kMonths[i], 3) == 0) tm.tm_mon = i;
    }
    if (tm.tm_mon < 0) continue;
    tm.tm_year -= 1900;
    // timegm reads the fields as UTC; the zone offset is taken off next.
    time_t t = timegm(&tm);
    // "-0700" is read as sign '-' and off 700, giving 7*3600 + 0 = 25200 seconds.
    long offset_s = (off / 100) * 3600L + (off % 100) * 60L;
    // UTC is local time minus the offset: "17-Jul-1996 02:44:25 -0700" becomes 09:44:25 UTC.
    t -= sign == '-' ? -offset_s : offset_s;
    return from_unix_seconds(t);
  }
  return std::nullopt;
}

// Backslash-escapes '"' and '\' after the conversion to modified UTF-7, as an IMAP quoted string
// needs; a folder a"b is sent as "a\"b".
std::string imap_quoted_folder(std::string_view folder) {
  std::string out = "\"";
  for (char c : to_imap_utf7(folder)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Does no network work; session_ stays empty until logon.
ImapStore::ImapStore(std::string profile, MailUrl url, std::string login)
    : profile_(std::move(profile)), url_(std::move(url)), login_(std::move(login)) {}

// Every server operation goes through this, so without a logon each one fails with Errc::mail.
Result<CurlSession*> ImapStore::session() {
  if (!session_) return Error(Errc::mail, "the mail store of " + profile_ + " is not logged on");
  return session_.get();
}

std::string ImapStore::inbox_url() const { return url_.base() + "INBOX"; }

std::string ImapStore::folder_url(std::string_view folder) const {
  std::string utf7 = to_imap_utf7(folder);
  // The UTF-7 name is percent-escaped so it fits the URL path. The string curl returns is freed
  // with curl_free; a null result leaves just the base URL.
  char* esc = curl_easy_escape(nullptr, utf7.c_str(), static_cast<int>(utf7.size()));
  std::string out = url_.base() + (esc ? esc : "");
  curl_free(esc);
  return out;
}

Status ImapStore::logon(const std::string& password) {
  // Replaces any earlier session. CAPABILITY is the first request, so wrong credentials show up
  // here and not in a later command.
  session_ = std::make_unique<CurlSession>(url_, "imap,imaps");
  session_->set_login(login_, password);
  auto caps = session_->request(url_.base(), "CAPABILITY", "logon of " + profile_);
  if (!caps) {
    Error e = caps.error();
    // On failure the session is dropped, so later calls report "not logged on".
    session_.reset();
    if (e.code == Errc::auth) {
      e.message = "Logon to " + profile_ + " as \"" + login_ + "\" failed: " + e.message;
    }
    return e;
  }
  // These two flags choose MOVE over COPY plus delete, and UID EXPUNGE over EXPUNGE.
  can_move_ = contains_word(*caps, "MOVE");
  uidplus_ = contains_word(*caps, "UIDPLUS");
  // A new session may see a different folder list, so the cache is cleared.
  folders_known_.clear();
  return ok_status();
}

void ImapStore::logoff() {
  session_.reset();  // curl says LOGOUT as it closes the connection
  folders_known_.clear();
}

Result<std::string> ImapStore::inbox_command(const std::string& cmd, const std::string& what) {
  auto s = session();
  if (!s) return s.error();
  return (*s)->request(inbox_url(), cmd, what);
}

Result<std::vector<MessageId>> ImapStore::inbox_snapshot() {
  // Returns UIDs in ascending numeric order (see parse_search_uids).
  auto r = inbox_command("UID SEARCH ALL", "reading the Inbox of " + profile_);
  if (!r) return r.error();
  return parse_search_uids(*r);
}

Status ImapStore::require_message(const MessageId& id) {
  if (!is_uid(id)) return message_gone(id);
  // A FETCH of a UID the Inbox no longer holds returns no untagged line, so a missing FETCH line
  // naming this UID means the message is gone.
  auto r = inbox_command("UID FETCH " + id + " (FLAGS)", "looking for message " + id);
  if (!r) return r.error();
  for (auto line : lines_of(*r)) {
    if (line.find(" FETCH ") != std::string_view::npos &&
        (line.find("UID " + id + " ") != std::string_view::npos ||
         line.find("UID " + id + ")") != std::string_view::npos)) {
      return ok_status();
    }
  }
  return message_gone(id);
}

Result<Message> ImapStore::fetch(const MessageId& id) {
  if (!is_uid(id)) return message_gone(id);
  auto meta = inbox_command("UID FETCH " + id + " (INTERNALDATE RFC822.SIZE)", "reading message " + id);
  if (!meta) return meta.error();
  auto received = parse_internaldate(*meta, id);
  // No INTERNALDATE for this UID means the server has no such message.
  if (!received) return message_gone(id);
  // Checked only when the server reports a size; a failing check_size ends fetch with its error.
  if (auto size = parse_fetch_size(*meta)) VEXRA_TRY(check_size(id, *size));
  auto s = session();
  if (!s) return s.error();
  // The message goes to a file of its own that vanishes with it: a large mail is never held
  // whole. The size the server gave may be missing or wrong: the transfer keeps the limit too.
  auto fd = anonymous_file();
  if (!fd) return fd.error();
  auto fetched = (*s)->request_to_file(inbox_url() + "/;UID=" + id, *fd, "fetching message " + id,
                                       static_cast<size_t>(max_message_bytes()));
  if (!fetched.ok()) {
    ::close(*fd);
    // A refused transfer is reported as too large, since the transfer is capped at
    // max_message_bytes.
    if (fetched.error().code == Errc::not_found) return message_gone(id);
    if (fetched.error().code == Errc::refused) return too_large(id);
    return fetched.error();
  }
  auto msg = Message::parse_fd(*fd);
  if (!msg) return Error(msg.error().code, "message " + id + ": " + msg.error().message);
  // The id and received time come from the server, not from the message text.
  msg->set_id(id);
  msg->set_received(*received);
  return msg;
}

Status ImapStore::move_to_folder(const MessageId& id, std::string_view folder) {
  // The folder is made before the message is checked, so a gone message can still leave a new
  // empty folder.
  VEXRA_TRY(create_folder(folder));
  VEXRA_TRY(require_message(id));
  std::string target = imap_quoted_folder(folder);
  std::string what = "moving message " + id + " to " + std::string(folder);
  if (can_move_) {
    auto r = inbox_command("UID MOVE " + id + " " + target, what);
    if (!r) return r.error();
    return ok_status();
  }
  auto copied = inbox_command("UID COPY " + id + " " + target, what);
  if (!copied) return copied.error();
  // remove flags and expunges the Inbox copy, and checks again that the UID is still there.
  return remove(id);
}

Status ImapStore::remove(const MessageId& id) {
  VEXRA_TRY(require_message(id));
  std::string what = "deleting message " + id;
  // .SILENT keeps the server from echoing the new flags back.
  auto flagged = inbox_command("UID STORE " + id + " +FLAGS.SILENT (\\Deleted)", what);
  if (!flagged) return flagged.error();
  // Without UIDPLUS only a plain EXPUNGE exists; it also takes what others marked deleted.
  auto gone_now = inbox_command(uidplus_ ? "UID EXPUNGE " + id : "EXPUNGE", what);
  if (!gone_now) return gone_now.error();
  return ok_status();
}

Status ImapStore::create_folder(std::string_view folder) {
  VEXRA_TRY(check_folder_name(folder));
  std::string name(folder);
  // INBOX, in any case, always exists, and known folders skip the round trips.
  if (g_ascii_strcasecmp(name.c_str(), "INBOX") == 0 || folders_known_.count(name)) {
    return ok_status();
  }
  auto s = session();
  if (!s) return s.error();
  std::string quoted = imap_quoted_folder(folder);
  // LIST "" with the name returns a "* LIST" line only when that folder exists.
  auto exists = [&]() -> Result<bool> {
    auto r = (*s)->request(url_.base(), "LIST \"\" " + quoted, "looking for folder " + name);
    if (!r) return r.error();
    return r->find("* LIST") != std::string::npos;
  };
  auto found = exists();
  if (!found) return found.error();
  if (!*found) {
    auto made = (*s)->request(url_.base(), "CREATE " + quoted, "creating folder " + name);
    if (!made) {
      // Someone else may have made it meanwhile.
      auto again = exists();
      // The CREATE error counts only when a second LIST fails or still finds nothing.
      if (!again || !*again) return made.error();
    }
  }
  folders_known_.insert(name);
  return ok_status();
}

Status ImapStore::append(std::string_view folder, std::string_view raw) {
  std::string url = inbox_url();
  if (g_ascii_strcasecmp(std::string(folder).c_str(), "INBOX") != 0) {
    VEXRA_TRY(create_folder(folder));
    url = folder_url(folder);
  }
  auto s = session();
  if (!s) return s.error();
  // The raw text goes through to_crlf before it is uploaded.
  std::string wire = to_crlf(raw);
  auto r = (*s)->upload(url, wire, "storing a mail in " + std::string(folder));
  if (!r) return r.error();
  return ok_status();
}

}  // namespace vexra::platform::mailbox
