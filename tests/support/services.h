// What the integration tests need of the real servers that scripts/services starts.
// Each accessor returns nullopt when the service is not configured in the environment;
// tests then GTEST_SKIP (scripts/test always configures them, so CI runs them all).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexra::testing {

// A scratch folder removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// libpq connection string of a fresh, empty database made for the caller (dropped by
// PgDatabase's destructor).
class PgDatabase {
 public:
  static std::optional<PgDatabase> create();
  ~PgDatabase();
  PgDatabase(PgDatabase&& other) noexcept;
  PgDatabase(const PgDatabase&) = delete;
  const std::string& conninfo() const { return conninfo_; }
  const std::string& name() const { return name_; }

 private:
  PgDatabase() = default;
  std::string admin_;
  std::string name_;
  std::string conninfo_;
};

// An IMAP account of its own on the test dovecot: a new user (password "secret") whose
// Maildir lives under the dovecot home folder.
struct ImapAccount {
  std::string url;       // imap://127.0.0.1:PORT/
  std::string user;
  std::string password;
  std::filesystem::path maildir;  // the user's Maildir on disk (made at first logon)
};
std::optional<ImapAccount> make_imap_account();

// The SMTP sink: URL to send to and the Maildir every received mail lands in (one file
// per mail under new/).
struct SmtpSink {
  std::string url;
  std::filesystem::path maildir;
};
std::optional<SmtpSink> smtp_sink();

// Mails in the sink's mbox file whose text contains marker (whole raw messages).
std::vector<std::string> sink_messages_containing(const SmtpSink& sink, const std::string& marker);

// The text of every file under `dir` (recursively) that holds `marker`.
std::vector<std::string> files_containing(const std::filesystem::path& dir, const std::string& marker);

// Writes a file whole (folders made), for fixtures.
void write_file(const std::filesystem::path& p, const std::string& content);
std::string read_file(const std::filesystem::path& p);

}  // namespace vexra::testing
