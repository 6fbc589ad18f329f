// A scratch installation for the mail tests: the site on SQLite or PostgreSQL, mail accounts
// in VEXRA.INI, users in NAMESTBL, and the status log's lines to look at.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/table_access.h"
#include "platform/db/sql.h"
#include "platform/mailbox/message.h"
#include "support/mail_fixture.h"
#include "support/fixture_rows.h"

namespace vexra::testing {

// A text unique to one test run, to find its mail among everyone's in the shared sink.
inline std::string marker(const std::string& what) {
  return what + "-" + std::to_string(getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// One [account NAME] section of VEXRA.INI.
inline std::string account_ini(const std::string& name, const std::string& store_url, const std::string& transport_url,
                               const std::string& from, bool is_default = false, const std::string& login = "") {
  return "[account " + name + "]\nStoreUrl = " + store_url + "\nTransportUrl = " + transport_url +
         "\nFromAddress = " + from + "\nFromName = Vexra " + name + "\nLogin = " + login +
         "\nDefault = " + (is_default ? "yes" : "no") + "\n\n";
}

// The mail tests' site; a test of a higher layer that needs mail rows gives its own fixture.
template <class Fixture>
struct MailSiteOn : Fixture {
  explicit MailSiteOn(const std::string& accounts_ini = "", const PgDatabase* pg = nullptr) {
    this->make_site(pg, accounts_ini);
    this->server.mail_client.VERBOSE = true;  // every status line lands in the verbose rows
    this->server.mail_client.SMTP = true;
  }

  // One column of the MANAGER user's row.
  void update_manager(const std::string& column, const platform::db::Value& value) {
    auto t = core::OpenDBTable(this->server, "NAMESTBL", "KRVDB");
    if (!t) throw std::runtime_error(t.error().message);
    auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + platform::db::quote_ident(column) + " = ? WHERE " +
                                   platform::db::quote_ident("NAME") + " = ?",
                               {value, "MANAGER"});
    if (!n) throw std::runtime_error(n.error().message);
  }

  // One row of a system-database table.
  void insert(const std::string& table, const std::vector<std::string>& columns,
              const platform::db::Params& values) {
    auto t = core::OpenDBTable(this->server, table, "KRVDB");
    if (!t) throw std::runtime_error(t.error().message);
    if (columns.size() != values.size()) throw std::runtime_error("columns and values differ in number");
    RowFields fields;
    for (size_t i = 0; i < columns.size(); ++i) fields.emplace_back(columns[i], values.at(i));
    auto [sql, params] = insert_statement(t->quoted(), fields);
    auto n = t->conn().execute(sql, params);
    if (!n) throw std::runtime_error(n.error().message);
  }

  // A NAMESTBL row.
  void add_user(const std::string& name, const std::string& kind, const std::string& address,
                const std::string& full_name = "", const std::string& preferences = "") {
    insert("NAMESTBL", {"NAME", "MailType", "EmailAddress", "Full Name", "Preferences"},
           {name, kind, address, full_name, preferences});
  }

  // Every status line so far, oldest first.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& row : this->server.log.verbose_rows) out.insert(out.begin(), row.second);
    return out;
  }
  size_t count_lines_starting(const std::string& prefix) const {
    auto l = lines();
    return std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }
};

using MailSite = MailSiteOn<MailFixture>;

// The mails delivered into a Maildir's new/ folder, parsed.
inline std::vector<platform::mailbox::Message> maildir_mails(const std::filesystem::path& maildir) {
  std::vector<platform::mailbox::Message> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(maildir / "new", ec)) {
    auto m = platform::mailbox::Message::parse(read_file(e.path()));
    if (m.ok()) out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace vexra::testing
