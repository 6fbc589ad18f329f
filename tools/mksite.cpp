// vexra-mksite FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]] [--ini FILE]
//              [--sample] [--mails MAILDIR N]
// Lays out an empty installation in FOLDER (use it as RUDDISK). --sample seeds it with the
// sample settings; --mails drops N sample e-submissions with Planning Portal mails, a
// tracking request and a junk mail into the Maildir folder MAILDIR. A run that fails part way
// takes away what it wrote, so that it can be run again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "folder_path.h"
#include "platform/mailbox/maildir.h"
#include "sample.h"
#include "site.h"

namespace fs = std::filesystem;

using vexra::Status;
using vexra::ok_status;

namespace {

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

int fail(const std::string& message) {
  std::fprintf(stderr, "vexra-mksite: %s\n", message.c_str());
  return 1;
}

// The folders of the mail folder this run makes: the topmost one missing, or the cur, new and
// tmp of an empty folder. The mails are write_sample_mails' own to take out when it fails.
std::vector<fs::path> maildir_made(const fs::path& maildir) {
  if (maildir.empty()) return {};
  if (auto top = vexra::tools::first_missing_folder(maildir); !top.empty()) return {top};
  std::error_code ec;
  if (!fs::is_empty(maildir, ec) || ec) return {};
  return {maildir / "cur", maildir / "new", maildir / "tmp"};
}

// Every step that writes, in order; the first failure stops.
Status make_all(const vexra::tools::SiteOptions& o, bool sample, const fs::path& mail_dir, int mails,
                vexra::tools::SampleMailCounts& counts) {
  VEXRA_TRY(vexra::tools::create_site(o));
  if (sample) VEXRA_TRY(vexra::tools::seed_sample_settings(o));
  if (mail_dir.empty()) return ok_status();
  VEXRA_TRY(vexra::platform::mailbox::maildir_ensure_layout(mail_dir));
  auto made = vexra::tools::write_sample_mails(mail_dir, mails);
  VEXRA_TRY(made);
  counts = *made;
  return ok_status();
}

}  // namespace

int main(int argc, char** argv) {
  vexra::tools::SiteOptions o;
  bool sample = false;
  std::string mail_dir;
  const char* ini_file = nullptr;
  long mails = 0;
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
    else if (!std::strcmp(w, "--sample")) sample = true;
    else if (!std::strcmp(w, "--pg") && value(i + 1)) o.pg_conninfo = argv[++i];
    else if (!std::strcmp(w, "--pg-password") && i + 1 < argc) o.pg_password = argv[++i];
    else if (!std::strcmp(w, "--ini") && value(i + 1)) ini_file = argv[++i];
    else if (!std::strcmp(w, "--mails") && value(i + 1) && value(i + 2)) {
      mail_dir = argv[++i];
      const char* count = argv[++i];
      char* end = nullptr;
      mails = std::strtol(count, &end, 10);
      if (!*count || *end || mails < 0 || mails > 9999)
        return not_understood(argv[0], std::string("\"") + count + "\", which is not a mail count");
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
  o.root = words[0];
  o.manager_password = words[1];
  if (ini_file && !read_whole(ini_file, o.extra_ini)) return fail(std::string("cannot read ") + ini_file);
  // An installation already there is left whole: its settings are the administrator's. What
  // can be checked is checked before anything is written.
  auto st = vexra::tools::check_no_installation(o);
  if (!st.ok()) return fail(st.error().message);
  if (!mail_dir.empty()) {
    st = vexra::tools::check_maildir(mail_dir);
    if (!st.ok()) return fail(st.error().message + "; nothing was written");
  }
  auto before = vexra::tools::note_site_before(o);
  if (!before.ok()) return fail(before.error().message + "; nothing was written");
  const auto mail_folders = maildir_made(mail_dir);

  vexra::tools::SampleMailCounts n;
  st = make_all(o, sample, mail_dir, static_cast<int>(mails), n);
  if (!st.ok()) {
    // What this run made goes again, so that the same command can be run once more.
    Status removed = vexra::tools::remove_site(o, *before);
    for (const auto& folder : mail_folders) {
      if (Status st = vexra::tools::remove_made(folder); removed.ok()) removed = st;
    }
    return fail(st.error().message + (removed.ok() ? "; what this run wrote was removed"
                                                   : "; what this run wrote was not all removed: " +
                                                         removed.error().message));
  }
  std::printf("installation made in %s\n", o.root.c_str());
  if (!mail_dir.empty()) {
    std::printf("%d sample mails in %s: %d e-submissions (%d with a form file, %d with a cabinet), %d Planning "
                "Portal, %d tracking, %d junk; %d documents to file\n",
                n.mails, mail_dir.c_str(), n.submissions, n.form_files, n.cabinets, n.portal, n.tracking, n.junk,
                n.documents);
  }
  return 0;
}
