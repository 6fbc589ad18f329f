// The real servers of the IMAP + PostgreSQL variant, as scripts/services starts them and
// its env file names them: a fresh PostgreSQL database and a fresh dovecot user per run.
#pragma once

#include <memory>
#include <string>

#include "platform/mailbox/store.h"
#include "platform/result.h"

namespace vexra::bench {

struct ServerStack {
  std::string pg_admin;     // VEXRA_TEST_PG: where databases are made and dropped
  std::string pg_database;  // the run's own database
  std::string pg_conninfo;  // pg_admin pointed at it
  std::string imap_url;     // VEXRA_TEST_IMAP
  std::string imap_user;
  std::string imap_password;
  std::string smtp_url;     // VEXRA_TEST_SMTP: where receipts go
};

// Makes the database and the dovecot user named after `name` (letters, digits, '_').
// Errc::not_found when the environment names no servers.
Result<ServerStack> make_server_stack(const std::string& name);

// Drops the run's database. The dovecot user stays (dovecot has no removal but editing the
// password file, which other runs share).
void drop_server_stack(const ServerStack& stack);

// The user's store, logged on; dovecot rereads its users once a second, so a new user is
// retried for a few seconds.
Result<std::unique_ptr<platform::mailbox::Store>> logon_imap(const ServerStack& stack);

}  // namespace vexra::bench
