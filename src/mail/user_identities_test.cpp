// Mail identities of the user table and internal messages, on SQLite files and PostgreSQL.
#include <gtest/gtest.h>

#include "core/table_access.h"
#include "docreg/internal_mail.h"
#include "mail/mail_identity.h"
#include "mail/addresses.h"
#include "mail_site.h"

namespace vexra::mail {
namespace {

namespace db = platform::db;
using testing::MailSite;
using docreg::InternalMessage;
using docreg::PostInternalMail;

// Reads the MAILTBL row with this ID from KRVDB; a failed query and a missing row both give
// nullopt.
std::optional<db::Row> mail_row(MailSite& site, const std::string& id) {
  auto t = core::OpenDBTable(site.server, "MAILTBL", "KRVDB");
  auto r = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("ID") + " = ?", {id});
  return r.ok() ? *r : std::nullopt;
}

// Sender, priority, time and attachment list are fixed. The body has blanks on both sides so the
// tests can show they are trimmed when stored.
InternalMessage message(const std::string& id, const std::string& to, const std::string& subject) {
  return {id, to, "", "VEXRA-SERVER", "Normal Priority", testing::fixed_time(), subject, "  Body text  ", ";a;b;", false};
}

// Shared by both backends. A second post with the same ID fails with Errc::duplicate and leaves
// the first row as it was, with Sent set and Read cleared.
void internal_mail_is_insert_only(MailSite& site) {
  auto first = PostInternalMail(site.server, message("M1", "CLERK", "First"));
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_TRUE(*first);
  auto again = PostInternalMail(site.server, message("M1", "CLERK", "Second"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, Errc::duplicate);

  auto row = mail_row(site, "M1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("Subject"), "First");
  EXPECT_EQ(row->text("TO"), "CLERK");
  EXPECT_EQ(row->text("From"), "VEXRA-SERVER");
  EXPECT_EQ(row->text("Message"), "Body text");
  EXPECT_EQ(row->text("Attachment"), ";a;b;");
  EXPECT_TRUE(row->flag("Sent"));
  EXPECT_FALSE(row->flag("Read"));
  EXPECT_EQ(row->datetime("TimeSent")->to_string(), "2026-03-04 05:06:07");
}

TEST(InternalMail, InsertOnlyOnSqlite) {
  MailSite site;
  internal_mail_is_insert_only(site);
}

TEST(InternalMail, InsertOnlyOnPostgres) {
  auto pg = testing::PgDatabase::create();
  // Runs only when a test PostgreSQL database is configured.
  if (!pg) GTEST_SKIP() << "no test PostgreSQL configured";
  MailSite site("", &*pg);
  internal_mail_is_insert_only(site);
}

TEST(InternalMail, SubjectsRemoteAndCase) {
  MailSite site;
  const std::string thirty = " Registration of SUB42 done   ";  // 30 characters with its blanks
  ASSERT_EQ(thirty.size(), 30u);
  struct Case {
    std::string id, to, subject;
    bool written;
    std::string stored;
  };
  // A subject that fits in 30 characters is stored trimmed (M1). A longer one is cut to its first
  // 30 characters, blanks kept (M2, M3). Only the exact upper-case recipient "[REMOTE]" is not
  // written, and the post then reports false rather than an error (M4, M5).
  const Case cases[] = {
      {"M1", "CLERK", thirty, true, "Registration of SUB42 done"},
      {"M2", "CLERK", thirty + "x", true, thirty},
      {"M3", "CLERK", "Building control registration result: accepted", true, "Building control registration "},
      {"M4", "[REMOTE]", "Remote", false, ""},
      {"M5", "[remote]", "Remote", true, "Remote"},
  };
  for (const auto& c : cases) {
    auto r = PostInternalMail(site.server, message(c.id, c.to, c.subject));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, c.written) << c.id;
    auto row = mail_row(site, c.id);
    ASSERT_EQ(row.has_value(), c.written) << c.id;
    if (row) {
      EXPECT_EQ(row->text("Subject"), c.stored) << c.id;
    }
  }
}

TEST(EmailProps, FoundByNameOrAddressOrResolved) {
  // The INFORMATION account's sender address is what the "Vexra INFORMATION" case below resolves
  // to.
  MailSite site(testing::account_ini("INFORMATION", "maildir:///unused", "maildir:///unused", "info@council.example"));
  // Kind and preferences are stored with surrounding blanks; the expected identities show them
  // trimmed.
  site.add_user("CLERK", " DOCVANE ", "clerk@council.example", "Carl Clerk", " compact ");
  struct Case {
    MailIdentity in;
    MailIdentity want;
  };
  const Case cases[] = {
      {{"CLERK", "", "", ""}, {"CLERK", "DOCVANE", "clerk@council.example", "compact"}},
      {{"", "", "clerk@council.example", ""}, {"CLERK", "DOCVANE", "clerk@council.example", "compact"}},
      // Not a user: resolved through a mail account's sender name, or as an address itself.
      {{"Vexra INFORMATION", "x", "", "p"}, {"Vexra INFORMATION", "EMAIL", "info@council.example", ""}},
      {{"SMTP:ann@home.example", "", "", ""}, {"SMTP:ann@home.example", "EMAIL", "ann@home.example", ""}},
      // A name and an address that match no row: the name goes, the address stays.
      {{"NOBODY", "", "nobody@home.example", ""}, {"", "EMAIL", "nobody@home.example", ""}},
  };
  // GetEmailProps fills the identity in place, so each case works on a copy of its input.
  for (const auto& c : cases) {
    MailIdentity id = c.in;
    ASSERT_TRUE(GetEmailProps(site.server, id).ok());
    EXPECT_EQ(id.name, c.want.name);
    EXPECT_EQ(id.kind, c.want.kind) << c.in.name;
    EXPECT_EQ(id.address, c.want.address) << c.in.name;
    EXPECT_EQ(id.preferences, c.want.preferences) << c.in.name;
  }
}

TEST(EmailProps, UnresolvableOrAmbiguousNameGetsNoKind) {
  MailSite site;
  // These two full names differ only in case. Because name lookup ignores case, "Alex Smith"
  // matches both rows and is ambiguous.
  site.add_user("A1", "EMAIL", "a1@council.example", "Alex Smith");
  site.add_user("A2", "EMAIL", "a2@council.example", "alex smith");
  site.add_user("B1", "EMAIL", "b1@council.example", "Bea Jones");
  // Each of the three names is left as given, with kind and address empty: an ambiguous name, the
  // partial name "Bea", and a name that matches nobody.
  for (const char* name : {"Alex Smith", "Bea", "Nobody"}) {
    MailIdentity id{name, "", "", ""};
    ASSERT_TRUE(GetEmailProps(site.server, id).ok());
    EXPECT_EQ(id.name, name);
    EXPECT_EQ(id.kind, "") << name;
    EXPECT_EQ(id.address, "") << name;
  }
  // Each unresolved name raises one message box, three in all; the first, for the ambiguous name,
  // says so.
  ASSERT_EQ(site.host.boxes.size(), 3u);
  EXPECT_NE(site.host.boxes[0].text.find("ambiguous"), std::string::npos);

  // A full name in a different case still resolves when it matches only one user.
  MailIdentity bea{"bea jones", "", "", ""};
  ASSERT_TRUE(GetEmailProps(site.server, bea).ok());
  EXPECT_EQ(bea.address, "b1@council.example");
}

}  // namespace
}  // namespace vexra::mail
