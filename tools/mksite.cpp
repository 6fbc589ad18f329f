// vexra-mksite FOLDER MANAGER_PASSWORD [--pg CONNINFO [--pg-password PW]] [--ini FILE]
//              [--sample] [--mails MAILDIR N]
// Lays out an empty installation in FOLDER (use it as RUDDISK). --sample seeds it with the
// sample settings; --mails drops N sample e-submissions with Planning Portal mails, a
// tracking request and a junk mail into the Maildir folder MAILDIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample.h"
#include "site.h"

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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return help(argv[0]);
  }
  if (argc < 3) return usage(argv[0]);
  vexra::tools::SiteOptions o;
  o.root = argv[1];
  o.manager_password = argv[2];
  bool sample = false;
  std::string mail_dir;
  long mails = 0;
  for (int i = 3; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--sample")) sample = true;
    else if (!std::strcmp(argv[i], "--pg") && has_value) o.pg_conninfo = argv[++i];
    else if (!std::strcmp(argv[i], "--pg-password") && has_value) o.pg_password = argv[++i];
    else if (!std::strcmp(argv[i], "--ini") && has_value) {
      if (!read_whole(argv[++i], o.extra_ini)) return fail(std::string("cannot read ") + argv[i]);
    } else if (!std::strcmp(argv[i], "--mails") && i + 2 < argc) {
      mail_dir = argv[++i];
      char* end = nullptr;
      mails = std::strtol(argv[++i], &end, 10);
      if (*end || mails < 0 || mails > 9999) return fail(std::string("bad mail count ") + argv[i]);
    } else {
      int count = 0;
      if (takes_values(argv[i], &count)) {
        return not_understood(argv[0], std::string("\"") + argv[i] + "\" without its " +
                                           (count == 2 ? "folder and count" : "value"));
      }
      return not_understood(argv[0], std::string("\"") + argv[i] + "\", which is not an option");
    }
  }
  auto st = vexra::tools::create_site(o);
  if (!st.ok()) return fail(st.error().message);
  if (sample) {
    st = vexra::tools::seed_sample_settings(o);
    if (!st.ok()) return fail(st.error().message);
  }
  std::printf("installation made in %s\n", o.root.c_str());
  if (!mail_dir.empty()) {
    auto n = vexra::tools::write_sample_mails(mail_dir, static_cast<int>(mails));
    if (!n.ok()) return fail(n.error().message);
    std::printf("%d sample mails in %s: %d e-submissions (%d with a form file, %d with a cabinet), %d Planning "
                "Portal, %d tracking, %d junk; %d documents to file\n",
                n->mails, mail_dir.c_str(), n->submissions, n->form_files, n->cabinets, n->portal, n->tracking,
                n->junk, n->documents);
  }
  return 0;
}
