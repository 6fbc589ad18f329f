// vexra-mksite FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]] [--ini FILE]
//              [--sample] [--mails MAILDIR N]
// Lays out an empty installation in FOLDER (use it as RUDDISK). --sample seeds it with the
// sample settings; --mails drops N sample e-submissions with Planning Portal mails, a
// tracking request and a junk mail into the Maildir folder MAILDIR. A run that fails part way,
// or is stopped by SIGINT, SIGTERM or SIGHUP, takes away what it made, and only that, so that
// it can be run again. Two runs never work in one folder, nor on one database, at once.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_lock.h"
#include "folder_path.h"
#include "made_record.h"
#include "platform/db/connection.h"
#include "sample.h"
#include "site.h"
#include "site_db.h"

namespace fs = std::filesystem;
namespace db = vexra::platform::db;

using vexra::Status;
using vexra::ok_status;
using vexra::tools::MadeRecord;

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int sig) {
  if (!stop_signal) stop_signal = sig;
}

// SIGINT, SIGTERM and SIGHUP (a closed terminal) stop the run as a failure does: the steps
// ask between their units of work, so nothing is cut off half written, and the clean-up never
// asks, so a second signal cannot leave it half done. SA_RESTART keeps the files and the
// database from seeing EINTR.
void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

constexpr const char* kUsage =
    "usage: %s FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]] [--ini FILE] [--sample]"
    " [--mails MAILDIR N]\n";

int usage(const char* self) {
  std::fprintf(stderr, kUsage, self);
  return 2;
}

// A word it does not take is named before the usage, so a typo is found at once.
int not_understood(const char* self, const std::string& what) {
  std::fprintf(stderr, "vexra-mksite: the command line holds %s\n", what.c_str());
  return usage(self);
}

bool takes_values(const char* word, int* count) {
  if (!std::strcmp(word, "--pg") || !std::strcmp(word, "--pg-password") || !std::strcmp(word, "--ini")) *count = 1;
  else if (!std::strcmp(word, "--mails")) *count = 2;
  else return false;
  return true;
}

// Asked for, the usage is an answer: standard output and status 0.
int help(const char* self) {
  std::printf(kUsage, self);
  std::printf(
      "Lays out a new installation in FOLDER (the folder RUDDISK names) with the user MANAGER.\n"
      "  --pg CONNINFO      databases in PostgreSQL (libpq connection string); without it SQLite files\n"
      "  --pg-password PW   the PostgreSQL password, written to VEXRA.INI\n"
      "  --ini FILE         appends FILE (mail accounts) to VEXRA.INI\n"
      "  --sample           fills the settings tables with a working sample\n"
      "  --mails MAILDIR N  writes N sample e-submissions, with Planning Portal, tracking and junk mails,\n"
      "                     into the Maildir folder MAILDIR\n");
  return 0;
}

bool read_whole(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

constexpr const char* kControl = "a control character in it (such as a line break, a carriage return or a tab)";

int fail(const std::string& message) {
  std::fprintf(stderr, "vexra-mksite: %s\n", message.c_str());
  return 1;
}

// A line break in a folder's name would split the lines of RUDPATW.CFG that name it, one in
// a connection string or password the lines of Provider.Cfg or VEXRA.INI.
bool has_control_character(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string with_control(const char* option, const char* what) {
  return std::string("\"") + option + "\" with " + what + " that has " + kControl;
}

void say_waiting(const std::string& where) {
  std::fprintf(stderr, "vexra-mksite: another run of vexra-mksite works %s; waiting until it has ended\n",
               where.c_str());
}

// What the command line asks for.
struct Asked {
  vexra::tools::SiteOptions site;
  bool sample = false;
  fs::path mail_dir;  // empty: no mails
  int mails = 0;
};

// A FOLDER or DIR as an absolute path with "." and ".." taken out and no separator at its end,
// links not followed: what is checked is what is written, and the installation holds
// absolute paths only, whatever folder the server is started from.
std::optional<fs::path> normal_path(const std::string& given) {
  std::error_code ec;
  fs::path p = fs::absolute(given, ec).lexically_normal();
  if (ec) return std::nullopt;
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

// Every step that writes, in order; the first failure stops. In SQL mode the tables and rows
// go in on `pg`, in its open transaction.
Status make_all(const Asked& a, MadeRecord& made, db::Connection* pg, vexra::tools::SampleMailCounts& counts) {
  VEXRA_TRY(vexra::tools::create_site(a.site, made, pg));
  if (a.sample) VEXRA_TRY(vexra::tools::seed_sample_settings(a.site, made, pg));
  if (a.mail_dir.empty()) return ok_status();
  for (const char* sub : {"cur", "new", "tmp"}) VEXRA_TRY(made.make_folders(a.mail_dir / sub));
  auto written = vexra::tools::write_sample_mails(a.mail_dir, a.mails, {}, made);
  VEXRA_TRY(written);
  counts = *written;
  return ok_status();
}

// The end of the line of a run that failed after it began to write.
std::string cleaned_up(MadeRecord& made) {
  const auto undone = made.undo();
  std::string said = undone.status.ok() ? "; what this run wrote was removed"
                                        : "; what this run wrote was not all removed: " + undone.status.error().message;
  if (undone.kept.empty()) return said;
  std::string folders;
  for (const auto& folder : undone.kept) folders += (folders.empty() ? "" : ", ") + folder.string();
  const bool one = undone.kept.size() == 1;
  return said + (one ? "; the folder " : "; the folders ") + folders +
         (one ? " it made holds what others wrote and was kept" : " it made hold what others wrote and were kept") +
         ", so nothing was lost";
}

}  // namespace

int main(int argc, char** argv) {
  // Output to a reader that has gone (an SSH session dropped, `| head -0`) is lost; it must
  // not end the run, between its steps or in its clean-up, nor change its status.
  std::signal(SIGPIPE, SIG_IGN);
  Asked a;
  vexra::tools::SiteOptions& o = a.site;
  std::string mail_dir;
  const char* ini_file = nullptr;
  // FOLDER and MANAGER_PASSWORD are the words that are not options: a word that begins with
  // "--" is an option wherever it stands, so a mistyped one never becomes a folder or a
  // password. After a bare "--" every word is FOLDER or MANAGER_PASSWORD.
  std::vector<const char*> words;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (options_end || std::strncmp(w, "--", 2) != 0) {
      if (!options_end && !std::strcmp(w, "-h")) return help(argv[0]);
      words.push_back(w);
      continue;
    }
    // A value is never an option word (but a password may begin with "--").
    const auto value = [&](int at) { return at < argc && std::strncmp(argv[at], "--", 2) != 0; };
    if (!std::strcmp(w, "--")) options_end = true;
    else if (!std::strcmp(w, "--help")) return help(argv[0]);
    else if (!std::strcmp(w, "--sample")) a.sample = true;
    else if (!std::strcmp(w, "--pg") && value(i + 1)) o.pg_conninfo = argv[++i];
    else if (!std::strcmp(w, "--pg-password") && i + 1 < argc) o.pg_password = argv[++i];
    else if (!std::strcmp(w, "--ini") && value(i + 1)) ini_file = argv[++i];
    else if (!std::strcmp(w, "--mails") && value(i + 1) && value(i + 2)) {
      mail_dir = argv[++i];
      if (mail_dir.empty()) return not_understood(argv[0], "\"--mails\" with an empty folder");
      if (has_control_character(mail_dir)) return not_understood(argv[0], with_control("--mails", "a folder"));
      const char* count = argv[++i];
      char* end = nullptr;
      const long mails = std::strtol(count, &end, 10);
      if (!*count || *end || mails < 0 || mails > 9999)
        return not_understood(argv[0], std::string("\"") + count + "\", which is not a mail count");
      a.mails = static_cast<int>(mails);
    } else {
      int count = 0;
      if (takes_values(w, &count)) {
        return not_understood(argv[0], std::string("\"") + w + "\" without its " +
                                           (count == 2 ? "folder and count" : "value"));
      }
      return not_understood(argv[0], std::string("\"") + w + "\", which is not an option");
    }
  }
  if (words.size() < 2)
    return not_understood(argv[0], words.empty() ? "no FOLDER and no MANAGER_PASSWORD" : "no MANAGER_PASSWORD");
  if (words.size() > 2) return not_understood(argv[0], std::string("\"") + words[2] + "\" after MANAGER_PASSWORD");
  if (!*words[0]) return not_understood(argv[0], "an empty FOLDER");
  if (has_control_character(words[0])) return not_understood(argv[0], std::string("a FOLDER that has ") + kControl);
  // Both go into the installation's files a line each; the password is never echoed.
  for (const auto& [option, given] : {std::pair{"--pg", &o.pg_conninfo}, std::pair{"--pg-password", &o.pg_password}})
    if (has_control_character(*given)) return not_understood(argv[0], with_control(option, "a value"));
  catch_stop_signals();
  MadeRecord made(&stop_signal);
  for (const auto& [given, path] : {std::pair{std::string(words[0]), &o.root}, std::pair{mail_dir, &a.mail_dir}}) {
    if (given.empty()) continue;
    auto normal = normal_path(given);
    if (!normal) return fail("cannot make " + given + " an absolute path; nothing was written");
    *path = *normal;
  }
  if (o.root == o.root.root_path())
    return not_understood(argv[0], "\"/\" as FOLDER: an installation is never laid out in the root folder");
  o.manager_password = words[1];
  if (ini_file && !read_whole(ini_file, o.extra_ini)) return fail(std::string("cannot read ") + ini_file);

  // One run in a folder at a time, whatever kind of database: a second run waits until this
  // one is done, then finds the installation. A folder that cannot be one is refused first.
  if (Status st = vexra::tools::check_folder_path(o.root); !st.ok())
    return fail(st.error().message + "; nothing was written");
  auto folder_lock = vexra::tools::FolderLock::take(
      o.root, made, [](const fs::path& busy) { say_waiting("in " + busy.string()); });
  if (!folder_lock.ok()) return fail(folder_lock.error().message + "; nothing was written");
  // SQL mode: one connection for the whole run. Its lock keeps a second run on the database
  // waiting until this one is done, which then finds the installation; its one transaction
  // takes every table and row, so a failed run leaves the database as it was.
  std::unique_ptr<db::Connection> pg;
  if (!o.pg_conninfo.empty()) {
    auto c = vexra::tools::open_site_db(o, "VEXRA");
    if (!c.ok()) return fail(c.error().message);
    pg = std::move(*c);
    Status locked = vexra::tools::lock_site_database(
        *pg, made, [](const std::string& database) { say_waiting("on the database " + database); });
    if (!locked.ok()) return fail(locked.error().message + "; nothing was written");
  }
  // An installation already there is left whole: its settings are the administrator's. What
  // can be checked is checked before anything is written.
  auto st = vexra::tools::check_no_installation(o, pg.get());
  if (!st.ok()) return fail(st.error().message);
  if (!a.mail_dir.empty()) {
    st = vexra::tools::check_maildir(a.mail_dir);
    if (!st.ok()) return fail(st.error().message + "; nothing was written");
  }
  if (Status go_on = made.go_on(); !go_on.ok()) return fail(go_on.error().message + "; nothing was written");
  std::optional<db::Transaction> tx;
  if (pg) {
    auto begun = db::Transaction::begin(*pg);
    if (!begun.ok()) return fail(begun.error().message + "; nothing was written");
    tx.emplace(std::move(*begun));
  }

  vexra::tools::SampleMailCounts n;
  st = make_all(a, made, pg.get(), n);
  if (st.ok()) st = made.go_on();
  if (st.ok() && tx) st = tx->commit();
  if (!st.ok()) {
    // A signal may have cut a step short: it is the cause to name.
    const std::string cause = made.go_on().ok() ? st.error().message : made.go_on().error().message;
    tx.reset();  // rolled back; a server that lost the connection rolls it back itself
    pg.reset();
    return fail(cause + cleaned_up(made));
  }
  std::printf("installation made in %s\n", o.root.c_str());
  if (!a.mail_dir.empty()) {
    std::printf("%d sample mails in %s: %d e-submissions (%d with a form file, %d with a cabinet), %d Planning "
                "Portal, %d tracking, %d junk; %d documents to file\n",
                n.mails, a.mail_dir.c_str(), n.submissions, n.form_files, n.cabinets, n.portal, n.tracking, n.junk,
                n.documents);
  }
  return 0;
}
