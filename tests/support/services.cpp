/*
 * Provides the outside resources that integration tests need: scratch folders, throwaway
 * PostgreSQL databases, dovecot users and the SMTP sink, plus helpers that write and read whole
 * files. Each service accessor reads its settings from environment variables and returns nullopt
 * when a required one is unset. Database and mail user names carry unique_suffix, so parallel test
 * processes and repeated calls do not collide. PgDatabase creates its database through the admin
 * connection string and drops it in its destructor.
 */
#include "support/services.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vexra::testing {

namespace {
std::string unique_suffix() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  std::ostringstream s;
  // The pid separates processes, the counter separates calls within one process, and the random
  // part separates reruns that reuse a pid, giving for example "4242_0_31337".
  s << getpid() << "_" << counter++ << "_" << (rd() % 100000);
  return s.str();
}

bool pg_exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  // Each statement opens and closes a connection of its own. Only PGRES_COMMAND_OK counts as
  // success, so a statement that returns rows reports false.
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}
}  // namespace

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vexra-test-XXXXXX").string();
  // mkdtemp fills in the trailing X's in place, which is why the string's own buffer is passed.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With VEXRA_KEEP_TEMP set, the folder stays for inspection. The error_code overload keeps the
  // destructor from throwing.
  if (!std::getenv("VEXRA_KEEP_TEMP")) fs::remove_all(path_, ec);
}

std::optional<PgDatabase> PgDatabase::create() {
  const char* admin = std::getenv("VEXRA_TEST_PG");
  // An empty value counts as unset.
  if (!admin || !*admin) return std::nullopt;
  PgDatabase db;
  db.admin_ = admin;
  db.name_ = "t_" + unique_suffix();
  if (!pg_exec(db.admin_, "CREATE DATABASE " + db.name_)) {
    throw std::runtime_error("cannot create test database " + db.name_);
  }
  // Replace dbname=... in the admin string.
  std::string ci = db.admin_;
  // For example, "host=h dbname=postgres user=u" becomes "host=h dbname=t_<suffix> user=u". The
  // value ends at the next space, or at the end of the string.
  auto pos = ci.find("dbname=");
  if (pos != std::string::npos) {
    auto end = ci.find(' ', pos);
    ci.replace(pos, end == std::string::npos ? std::string::npos : end - pos, "dbname=" + db.name_);
  } else {
    ci += " dbname=" + db.name_;
  }
  db.conninfo_ = ci;
  return db;
}

PgDatabase::PgDatabase(PgDatabase&& o) noexcept
    : admin_(std::move(o.admin_)), name_(std::move(o.name_)), conninfo_(std::move(o.conninfo_)) {
  // The cleared name makes the moved-from object's destructor skip the DROP, so only one object
  // drops the database.
  o.name_.clear();
}

PgDatabase::~PgDatabase() {
  // FORCE drops the database even while connections to it are still open. A failure here is
  // ignored.
  if (!name_.empty()) pg_exec(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

std::optional<ImapAccount> make_imap_account() {
  const char* url = std::getenv("VEXRA_TEST_IMAP");
  const char* passwd = std::getenv("VEXRA_TEST_DOVECOT_PASSWD");
  const char* home = std::getenv("VEXRA_TEST_DOVECOT_HOME");
  if (!url || !passwd || !home) return std::nullopt;
  ImapAccount a;
  a.url = url;
  a.user = "u" + unique_suffix();
  a.password = "secret";
  a.maildir = fs::path(home) / a.user / "Maildir";
  int fd = open(passwd, O_WRONLY | O_APPEND);
  if (fd < 0) throw std::runtime_error("cannot open dovecot passwd file");
  // The exclusive lock stops lines appended by concurrent test processes from interleaving.
  flock(fd, LOCK_EX);
  std::string line = a.user + ":{PLAIN}" + a.password + "::::\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    close(fd);
    throw std::runtime_error("cannot add dovecot user");
  }
  flock(fd, LOCK_UN);
  close(fd);
  return a;
}

std::optional<SmtpSink> smtp_sink() {
  const char* url = std::getenv("VEXRA_TEST_SMTP");
  const char* mbox = std::getenv("VEXRA_TEST_SMTP_SINK");
  if (!url || !mbox) return std::nullopt;
  return SmtpSink{url, mbox};
}

std::vector<std::string> sink_messages_containing(const SmtpSink& sink, const std::string& marker) {
  std::vector<std::string> out;
  std::error_code ec;
  // Only new/ is scanned. The error_code makes a missing folder give an empty result instead of
  // throwing.
  for (const auto& e : fs::directory_iterator(sink.maildir / "new", ec)) {
    std::string text = read_file(e.path());
    if (text.find(marker) != std::string::npos) out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> files_containing(const fs::path& dir, const std::string& marker) {
  std::vector<std::string> out;
  std::error_code ec;
  // The walk ends at the first error, and anything that is not a regular file is skipped.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::string text = read_file(it->path());
    if (text.find(marker) != std::string::npos) out.push_back(text);
  }
  return out;
}

void write_file(const fs::path& p, const std::string& content) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream is checked after writing, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vexra::testing
