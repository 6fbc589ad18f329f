// A scratch installation for tests of the mailbox check and the receipts: record counters
// seeded, status lines captured, and the server-database rows readable. On any layer's
// fixture that has the server database's tables (the mail code's and up).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/table_access.h"
#include "platform/mailbox/account.h"
#include "platform/db/sql.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

template <class Fixture>
struct CheckSiteOf : Fixture {
  explicit CheckSiteOf(const std::string& extra_ini = "", const PgDatabase* pg = nullptr) {
    this->make_site(pg, extra_ini);
    this->server.mail_client.VERBOSE = true;  // status lines reach host.verbose
    exec("INSERT INTO COUNTERS (ERRORID, ERRORPREFIX, RECEIPTID, RECEIPTPREFIX, WEBRECID, WEBRECPREFIX) "
         "VALUES (0, 'ERR', 0, 'REC', 0, 'WEB')");
  }

  void exec(const std::string& sql, const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(this->server, "COUNTERS", "VEXRA");
    ASSERT_TRUE(t.ok()) << t.error().message;
    auto n = t->conn().execute(sql, params);
    ASSERT_TRUE(n.ok()) << sql << ": " << n.error().message;
  }

  platform::db::Rows rows(const std::string& table) {
    auto t = core::OpenDBTable(this->server, table, "VEXRA");
    if (!t.ok()) return {};
    auto r = t->conn().query("SELECT * FROM " + t->quoted());
    return r.ok() ? *r : platform::db::Rows{};
  }

  // Status lines (as logged, error lines upper-cased with "ER:") holding `part`.
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : this->host.verbose) {
      if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  bool logged(const std::string& part) const { return !lines_with(part).empty(); }
};

}  // namespace vexra::testing

namespace vexra::testing {

// A raw mail with the subject and one small attachment per name (multipart when any).
inline std::string raw_mail(const std::string& subject, const std::vector<std::string>& attachments,
                            const std::string& body = "Body text") {
  std::string m = "From: Ann Lee <ann@example.org>\r\nTo: subs@council.example\r\nSubject: " + subject +
                  "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  if (attachments.empty()) return m + "Content-Type: text/plain\r\n\r\n" + body + "\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n" + body +
       "\r\n";
  for (const auto& name : attachments) {
    m += "--b1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\ndata of " + name + "\r\n";
  }
  return m + "--b1--\r\n";
}

// The accounts of a check over the fake mail: a default one and two more, all sending as
// subs@council.example.
inline std::vector<platform::mailbox::Account> check_accounts() {
  std::vector<platform::mailbox::Account> out;
  for (const char* name : {"Fake", "subs", "track"}) {
    platform::mailbox::Account a;
    a.name = name;
    a.from_address = "subs@council.example";
    a.is_default = out.empty();
    out.push_back(a);
  }
  return out;
}

}  // namespace vexra::testing
