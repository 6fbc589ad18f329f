/*
 * Sets up and tears down a per-run PostgreSQL database and dovecot user on servers named by
 * environment variables, and logs a store on to IMAP. `make_server_stack` reads the variables and
 * checks the run name. It then drops and recreates the database through the admin connection and
 * appends the user to dovecot's password file. `drop_server_stack` removes only the database.
 * `logon_imap` retries failed authentication while dovecot has not yet picked up the new user.
 */
#include "servers.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/mailbox/account.h"

namespace vexra::bench {

namespace {

// An unset variable reads as empty, which `make_server_stack` treats as missing.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Each statement gets its own connection, which is finished on every path. Notices are dropped,
// and any result other than `PGRES_COMMAND_OK` counts as an error.
Status pg_exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(c);
  if (!error.empty()) return Error{Errc::io, sql + ": " + error};
  return ok_status();
}

// The admin connection string with its dbname replaced.
std::string with_dbname(std::string conninfo, const std::string& db) {
  // "host=h dbname=postgres user=u" with "bench_a" gives "host=h dbname=bench_a user=u". With no
  // `dbname` key, one is appended.
  const auto pos = conninfo.find("dbname=");
  if (pos == std::string::npos) return conninfo + " dbname=" + db;
  const auto end = conninfo.find(' ', pos);
  conninfo.replace(pos, end == std::string::npos ? std::string::npos : end - pos, "dbname=" + db);
  return conninfo;
}

Status add_dovecot_user(const std::string& passwd, const std::string& user, const std::string& password) {
  // Without `O_CREAT` the password file must already exist. The exclusive `flock` keeps this
  // append from interleaving with other runs' appends.
  const int fd = ::open(passwd.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return Error{Errc::io, "cannot open the dovecot password file " + passwd};
  ::flock(fd, LOCK_EX);
  const std::string line = user + ":{PLAIN}" + password + "::::\n";
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (!ok) return Error{Errc::io, "cannot add the dovecot user " + user};
  return ok_status();
}

}  // namespace

Result<ServerStack> make_server_stack(const std::string& name) {
  ServerStack s;
  s.pg_admin = env("VEXRA_TEST_PG");
  s.imap_url = env("VEXRA_TEST_IMAP");
  s.smtp_url = env("VEXRA_TEST_SMTP");
  const std::string passwd = env("VEXRA_TEST_DOVECOT_PASSWD");
  if (s.pg_admin.empty() || s.imap_url.empty() || s.smtp_url.empty() || passwd.empty())
    return Error{Errc::not_found,
                 "VEXRA_TEST_PG, VEXRA_TEST_IMAP, VEXRA_TEST_SMTP and VEXRA_TEST_DOVECOT_PASSWD must be set "
                 "(source the env file of scripts/services)"};
  // The name goes unquoted into `DROP DATABASE` and `CREATE DATABASE`, hence the check. "run-1" is
  // rejected, while an empty name passes and yields "bench_".
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return Error{Errc::invalid_argument, "bad run name " + name};
  s.pg_database = "bench_" + name;
  s.pg_conninfo = with_dbname(s.pg_admin, s.pg_database);
  s.imap_user = "bench_" + name;
  s.imap_password = "secret";
  // `WITH (FORCE)` ends other sessions on a leftover database of the same name before it is
  // dropped.
  VEXRA_TRY(pg_exec(s.pg_admin, "DROP DATABASE IF EXISTS " + s.pg_database + " WITH (FORCE)"));
  VEXRA_TRY(pg_exec(s.pg_admin, "CREATE DATABASE " + s.pg_database));
  VEXRA_TRY(add_dovecot_user(passwd, s.imap_user, s.imap_password));
  return s;
}

// A failure here is ignored, since there is nothing left to report it to.
void drop_server_stack(const ServerStack& stack) {
  (void)pg_exec(stack.pg_admin, "DROP DATABASE IF EXISTS " + stack.pg_database + " WITH (FORCE)");
}

Result<std::unique_ptr<platform::mailbox::Store>> logon_imap(const ServerStack& stack) {
  platform::mailbox::Account a;
  a.name = "bench";
  a.store_url = stack.imap_url;
  a.login = stack.imap_user;
  auto store = platform::mailbox::open_store(a);
  VEXRA_TRY(store);
  Status st = (*store)->logon(stack.imap_password);
  // Only `Errc::auth` is retried, at most 10 times and 500 ms apart, so about five seconds in all.
  // Any other error is returned at once.
  for (int i = 0; i < 10 && !st.ok() && st.error().code == Errc::auth; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    st = (*store)->logon(stack.imap_password);
  }
  VEXRA_TRY(st);
  return std::move(*store);
}

}  // namespace vexra::bench
