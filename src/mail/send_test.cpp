// The senders against real transports (the SMTP sink, a Maildir outbox) and the user table.
#include <gtest/gtest.h>

#include "core/table_access.h"
#include "mail/send.h"
#include "mail_site.h"
#include "testing/fake_mailbox.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::FakeTransport;
using testing::MailSite;
using testing::account_ini;
using testing::marker;

// Returns what follows the first "X-RcptTo: " up to the next newline (10 is that prefix's length),
// or "" when the header is absent. For example "X-RcptTo: a@b\n" gives "a@b"; with no newline
// after it, the rest of the text.
std::string rcpt_header(const std::string& stored) {
  auto at = stored.find("X-RcptTo: ");
  return at == std::string::npos ? "" : stored.substr(at + 10, stored.find('\n', at) - at - 10);
}

// The recipient address carries blanks around it and an SMTP: prefix, one copy has the prefix and
// one has none, and the PDF bytes include a NUL and 0xFF. The length 7 keeps the NUL in the
// string, so any damage to binary content shows.
ComposedMail mail_with_copies_and_files(const testing::TempDir& tmp, const std::string& subject) {
  testing::write_file(tmp / "{AB12}.CSV", "REF,NAME\nAB12,Plans\n");
  testing::write_file(tmp / "site plan.pdf", std::string("%PDF\0\x01\xff", 7));
  ComposedMail m;
  m.recipient_name = "Ann Applicant";
  m.recipient_address = "  SMTP:applicant@home.example ";
  m.copy_names = {"Agent, The", "Records"};
  m.copy_addresses = {"agent@agents.example", "SMTP:records@council.example"};
  m.subject = subject;
  m.body = "Your submission has arrived.";
  m.attachments = {(tmp / "{AB12}.CSV").string(), (tmp / "site plan.pdf").string()};
  return m;
}

// to_name varies with the name style in use. The addresses must arrive with prefix and blanks
// gone, and the sender must come from the account.
void expect_mail_with_copies_and_files(const mb::Message& m, const std::string& to_name) {
  ASSERT_EQ(m.to().size(), 1u);
  EXPECT_EQ(m.to()[0], (mb::Address{to_name, "applicant@home.example"}));
  ASSERT_EQ(m.cc().size(), 2u);
  EXPECT_EQ(m.cc()[1].address, "records@council.example");
  EXPECT_EQ(m.sender().address, "info@council.example");
  // One blank per attachment and one more follow the body.
  EXPECT_EQ(m.text().substr(0, 31), "Your submission has arrived.   ");
  // The body is 28 characters, so the 31 checked above are the body and three blanks: two for
  // these two attachments and one more.
  ASSERT_EQ(m.attachments().size(), 2u);
  EXPECT_EQ(m.attachments()[0].name(), "{AB12}.CSV");
  EXPECT_EQ(*m.attachments()[0].data(), "REF,NAME\nAB12,Plans\n");
  EXPECT_EQ(m.attachments()[1].name(), "site plan.pdf");
  EXPECT_EQ(*m.attachments()[1].data(), std::string("%PDF\0\x01\xff", 7));
}

// Skipped unless a test SMTP sink is configured.
TEST(SendToAnyone, SmtpMailWithCopiesAndAttachmentsArrives) {
  auto sink = testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  MailSite site(account_ini("INFORMATION", "maildir:///unused", sink->url, "info@council.example"));
  testing::TempDir tmp;
  std::string tag = marker("anyone");
  ComposedMail m = mail_with_copies_and_files(tmp, "Receipt " + tag);

  // The profile is given in lower case against the INFORMATION account, and the send is still
  // expected to succeed.
  auto r = SendCdoMessageToAnyone(site.server, {"information", "info@council.example", "pw"}, m);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(*r, Delivery::mailed);
  EXPECT_EQ(m.recipient_address, "SMTP:applicant@home.example");  // trimmed in place

  // Only messages carrying this run's tag in the subject are counted, so other mail in the sink
  // does not disturb the count of one.
  auto got = testing::sink_messages_containing(*sink, tag);
  ASSERT_EQ(got.size(), 1u);
  // The envelope recipients, as the sink records them, must include both copies as well as the
  // main recipient.
  std::string rcpts = rcpt_header(got[0]);
  for (const char* a : {"applicant@home.example", "agent@agents.example", "records@council.example"}) {
    EXPECT_NE(rcpts.find(a), std::string::npos) << a << " in " << rcpts;
  }
  auto parsed = mb::Message::parse(got[0]);
  ASSERT_TRUE(parsed.ok());
  expect_mail_with_copies_and_files(*parsed, "Ann Applicant");
  // A copy's display name keeps its comma.
  EXPECT_EQ(parsed->cc()[0].name, "Agent, The");

  auto lines = site.lines();
  for (const char* want : {"Setting recip Addr SMTP:applicant@home.example",
                           "Setting CC Addr SMTP:records@council.example", "About to send", "logging off"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  }
  // No log line may hold the password, not even as part of other text.
  for (const auto& l : lines) EXPECT_EQ(l.find("pw"), std::string::npos) << l;
}

TEST(SendToAnyone, MaildirOutboxWithDuplicatedNamesInATestRun) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir://" + (tmp / "store").string(),
                            "maildir://" + (tmp / "outbox").string(), "info@council.example", true));
  // With this name style the display names become the prefixed addresses, as the checks below
  // expect.
  site.server.mail_client.NAMESTYLE = "DUPLICATE";
  site.server.run.blnTesting = true;
  ComposedMail m = mail_with_copies_and_files(tmp, "Receipt");

  // An empty profile is the default account.
  auto r = SendCdoMessageToAnyone(site.server, {"", "", ""}, m);
  ASSERT_TRUE(r.ok()) << r.error().message;

  auto mails = testing::maildir_mails(tmp / "outbox");
  ASSERT_EQ(mails.size(), 1u);
  expect_mail_with_copies_and_files(mails[0], "SMTP:applicant@home.example");
  EXPECT_EQ(mails[0].cc()[0].name, "SMTP:agent@agents.example");
  // Unlike the SMTP send above, this run writes no "About to send" line.
  EXPECT_EQ(site.count_lines_starting("About to send"), 0u);
}

TEST(SendToAnyone, FailuresSendNothingAndWriteOneErrorLine) {
  testing::TempDir tmp;
  const std::string outbox = (tmp / "outbox").string();
  struct Case {
    const char* what;
    std::string profile;
    std::string address;
    std::string attachment;
    Errc code;
  };
  const Case cases[] = {
      {"profile naming no account", "TRACKING", "a@b.example", "", Errc::auth},
      {"empty profile, no default account", "", "a@b.example", "", Errc::auth},
      {"two addresses in one", "INFORMATION", "a@b.example; c@d.example", "", Errc::invalid_argument},
      {"header injection in the address", "INFORMATION", "a@b.example\r\nBcc: c@d.example", "",
       Errc::invalid_argument},
      {"attachment that is not there", "INFORMATION", "a@b.example", (tmp / "missing.pdf").string(), Errc::io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh site for each case keeps the error-line count per case. The outbox is shared, and it
    // must stay empty through every case.
    MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + outbox, "info@council.example"));
    ComposedMail m;
    m.recipient_name = "Someone";
    m.recipient_address = c.address;
    m.subject = "Subject";
    if (!c.attachment.empty()) m.attachments = {c.attachment};
    auto r = SendCdoMessageToAnyone(site.server, {c.profile, "", "secret-pw"}, m);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code) << r.error().message;
    EXPECT_EQ(site.count_lines_starting("ER:SENDCDOMESSAGETOANYONE:"), 1u);
    EXPECT_TRUE(testing::maildir_mails(outbox).empty());
    // Error lines are written in upper case (see the "550 MAILBOX UNAVAILABLE" line checked
    // below), so the password is looked for in upper case.
    for (const auto& l : site.lines()) EXPECT_EQ(l.find("SECRET-PW"), std::string::npos) << l;
  }
}

TEST(SendToAnyone, UserTableRoadFollowsTheMailKind) {
  testing::TempDir tmp;
  const auto outbox = tmp / "outbox";
  MailSite site(account_ini("SUBMISSIONS+INFORMATION", "maildir:///unused", "maildir://" + outbox.string(),
                            "info@council.example"));
  // The start commands of the mailboxes the profile names run before the logon, in order.
  const auto ran = tmp / "ran.txt";
  // TRACKINIT belongs to a mailbox the profile does not name; the final check expects it never to
  // run.
  site.server.mail_client.TRACKINIT = "/bin/sh -c 'echo tracking >> " + ran.string() + "'";
  site.server.mail_client.INFOINIT = "/bin/sh -c 'echo information >> " + ran.string() + "'";
  site.server.mail_client.SUBINIT = "/bin/sh -c 'echo submissions >> " + ran.string() + "'";
  // Only the EMAIL user is expected to get mail. The DOCVAN and FAX kinds give Delivery::none.
  site.add_user("NOMAIL", "DOCVAN", "nomail@council.example");
  site.add_user("ODDKIND", "FAX", "fax@council.example");
  site.add_user("PLANNER", "EMAIL", "planner@council.example", "Pat Planner");

  struct Case {
    const char* name;
    Delivery want;
    const char* arrives_at;
  };
  const Case cases[] = {
      {"NOMAIL", Delivery::none, nullptr},
      {"ODDKIND", Delivery::none, nullptr},
      {"Nobody Known", Delivery::none, nullptr},
      // Not a user name, but the full name of one: resolved through the user table.
      {"Pat Planner", Delivery::mailed, "planner@council.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outbox is emptied before each case, so the mail count belongs to that case alone.
    std::filesystem::remove_all(outbox);
    ComposedMail m;
    m.recipient_name = c.name;
    m.subject = "Reminder";
    auto r = SendCdoMessageToAnyone(site.server, {"submissions+information", "", ""}, m);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, c.want);
    // A name resolved through the user table does not write its address back into the mail.
    EXPECT_EQ(m.recipient_address, "");
    auto mails = testing::maildir_mails(outbox);
    ASSERT_EQ(mails.size(), c.arrives_at ? 1u : 0u);
    if (c.arrives_at) {
      EXPECT_EQ(mails[0].to()[0].address, c.arrives_at);
    }
  }
  // Across all four sends each start command's line appears once, submissions before information.
  EXPECT_EQ(testing::read_file(ran), "submissions\ninformation\n");
  EXPECT_EQ(site.host.boxes.size(), 1u);  // the name nobody knows
  // rfind at position 0 tests that the text starts with the prefix. Only the unknown name raised a
  // box.
  EXPECT_EQ(site.host.boxes[0].text.rfind("subResolveCDOAddress:", 0), 0u);
}

TEST(SendToAnyone, InternalMessageForADocvaneUserWithoutLogon) {
  MailSite site;  // no mail account: a logon would fail
  // The counter starts at 41, so the message ID below is the prefix followed by 42.
  site.insert("COUNTERTBL", {"MailCount"}, {41});
  site.server.settings.MailPrefix = "MSG";
  site.add_user("CLERK", "DOCVANE", "clerk@council.example");
  site.add_user("[REMOTE]", "DOCVANE", "");

  ComposedMail m;
  m.recipient_name = "CLERK";
  m.subject = "Workflow reminder for drawing D1";
  m.body = "Please sign.";
  m.attachment_kind = "DOCVANE";
  m.attachments = {"/srv/docs/a.pdf", "/srv/docs/b.pdf"};
  auto r = SendCdoMessageToAnyone(site.server, {"VEXRA-SERVER", "", ""}, m);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(*r, Delivery::internal);
  // The internal route writes "DOCVANE:" plus the user name into the recipient address.
  EXPECT_EQ(m.recipient_address, "DOCVANE:CLERK");

  auto t = core::OpenDBTable(site.server, "MAILTBL", "KRVDB");
  auto rows = t->conn().query("SELECT * FROM " + t->quoted());
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  const auto& row = (*rows)[0];
  EXPECT_EQ(row.text("ID"), "MSG42");
  EXPECT_EQ(row.text("TO"), "CLERK");
  EXPECT_EQ(row.text("From"), "VEXRA-SERVER");
  EXPECT_EQ(row.text("cc"), "");
  EXPECT_EQ(row.text("urgency"), "Normal Priority");
  EXPECT_EQ(row.text("Subject"), "Workflow reminder for drawing ");  // its first 30
  // The paths are joined with ';', which also opens and closes the list.
  EXPECT_EQ(row.text("Attachment"), ";/srv/docs/a.pdf;/srv/docs/b.pdf;");

  // The document system keeps no internal mail for a remote user: nothing goes out.
  ComposedMail remote;
  remote.recipient_name = "[REMOTE]";
  // The internal-mail route needs no logon, so the site without any account still succeeds here.
  EXPECT_EQ(*SendCdoMessageToAnyone(site.server, {"VEXRA-SERVER", "", ""}, remote), Delivery::none);
  EXPECT_EQ(remote.recipient_address, "");
  EXPECT_EQ(site.count_lines_starting("ER:"), 0u);
}

// A session over the fake transport, to look at exactly what a sender hands over.
struct FakeSession {
  // Stays valid after make returns: the session owns the FakeTransport through its unique_ptr, and
  // moving the session moves only that pointer.
  FakeTransport* transport;
  MailSession session;
  static FakeSession make() {
    mb::Account account{"INFORMATION", "", "", "", "info@council.example", "Info", false};
    auto t = std::make_unique<FakeTransport>(account);
    auto* raw = t.get();
    return {raw, MailSession(account, std::move(t))};
  }
  // Parses the most recent send and assumes at least one send happened and parsed.
  mb::Message last() const { return *mb::Message::parse(transport->sent().back().data); }
};

TEST(SendInSession, ConfiguredCopyListsBecomeOneRecipientEach) {
  MailSite site;
  auto fake = FakeSession::make();
  ComposedMail m;
  m.recipient_name = "Ann";
  m.recipient_address = "ann@home.example";
  m.copy_names = {"Planning Department", ""};
  // The first copy entry lists two addresses with a trailing ';', which yields no empty address.
  m.copy_addresses = {"plan1@council.example;plan2@council.example;", "notify@council.example"};
  m.skip_spooler_wait = true;

  auto r = SendCdoMessageInSession(site.server, fake.session, m);
  ASSERT_TRUE(r.ok()) << r.error().message;
  const auto& built = fake.transport->sent().at(0);
  // The split-off second address goes to the end, after the other configured copy.
  EXPECT_EQ(built.recipients, (std::vector<std::string>{"ann@home.example", "plan1@council.example",
                                                        "notify@council.example", "plan2@council.example"}));
  // The split list entry is replaced in place by its first address and the name by that address.
  // The extra address is appended to both lists, and the unnamed copy keeps its empty name.
  EXPECT_EQ(m.copy_names, (std::vector<std::string>{"plan1@council.example", "", "plan2@council.example"}));
  EXPECT_EQ(m.copy_addresses, (std::vector<std::string>{"plan1@council.example", "notify@council.example",
                                                        "plan2@council.example"}));
  // A copy without a name shows its address.
  EXPECT_EQ(fake.last().cc()[1].name, "SMTP:notify@council.example");
}

TEST(SendInSession, EmptyAddressTakesTheUsersAddressOrSendsNothing) {
  MailSite site;
  site.add_user("CLERK", "DOCVANE", "clerk@council.example");
  site.add_user("NOADDRESS", "EMAIL", "");
  auto fake = FakeSession::make();

  ComposedMail to_clerk;
  to_clerk.recipient_name = "CLERK";
  // With no address given, the user's address is used, even for a DOCVANE user when sending in a
  // session.
  ASSERT_EQ(*SendCdoMessageInSession(site.server, fake.session, to_clerk), Delivery::mailed);
  EXPECT_EQ(fake.transport->sent().at(0).recipients, std::vector<std::string>{"clerk@council.example"});

  size_t lines_before = site.lines().size();
  ComposedMail to_nobody;
  to_nobody.recipient_name = "NOADDRESS";
  ASSERT_EQ(*SendCdoMessageInSession(site.server, fake.session, to_nobody), Delivery::none);
  EXPECT_EQ(fake.transport->sent().size(), 1u);
  // A user without an address sends nothing and writes no line at all.
  EXPECT_EQ(site.lines().size(), lines_before);
}

TEST(SendInSession, RefusedSendIsReturnedAndLogged) {
  MailSite site;
  auto fake = FakeSession::make();
  fake.transport->fail_next_send(Error(Errc::mail, "550 mailbox unavailable"));
  ComposedMail m;
  m.recipient_address = "ann@home.example";
  auto r = SendCdoMessageInSession(site.server, fake.session, m);
  ASSERT_FALSE(r.ok());
  // The transport's refusal appears, upper-cased, in exactly one error line.
  EXPECT_EQ(site.count_lines_starting("ER:SENDCDOMESSAGEINSESSION:550 MAILBOX UNAVAILABLE"), 1u);
}

TEST(SendNow, AutoMailFooterAttachmentsAndStatus) {
  MailSite site;
  site.server.installation.AutoMailWebAddress = "www.council.example";
  testing::write_file(site.dir / "a.txt", "A");
  testing::write_file(site.dir / "c.txt", "C");
  auto fake = FakeSession::make();

  auto r = SendCdoMessageNow(site.server, fake.session, "", "support@vendor.example", "Config check", "All well",
                             {(site.dir / "a.txt").string(), "", (site.dir / "c.txt").string()});
  EXPECT_TRUE(r.sent);
  EXPECT_EQ(r.status, "Sent by AutoMail:05:06:07 04-03-2026");
  auto m = fake.last();
  // With an empty name, the address also serves as the display name.
  EXPECT_EQ(m.to()[0], (mb::Address{"support@vendor.example", "support@vendor.example"}));
  EXPECT_EQ(m.text(), "    \r\n\r\nAll well\r\n\r\n\r\nVexra Sample Borough\r\nDocvane (www.council.example) - AutoMail");
  ASSERT_EQ(m.attachments().size(), 2u);
  // Attachment names arrive upper-cased.
  EXPECT_EQ(m.attachments()[0].name(), "A.TXT");
  EXPECT_EQ(m.attachments()[1].name(), "C.TXT");
  // The address used is recorded with its SMTP: prefix in the central ErrorLog.txt.
  EXPECT_NE(testing::read_file(site.central() / "ErrorLog.txt").find("Mail Address used:SMTP:support@vendor.example"),
            std::string::npos);
  // A successful send shows no box.
  EXPECT_TRUE(site.host.boxes.empty());
}

TEST(SendNow, FailureGivesStatusTextAndWarningBox) {
  MailSite site;
  auto fake = FakeSession::make();
  fake.transport->fail_next_send(Error(Errc::mail, "connection refused"));
  auto r = SendCdoMessageNow(site.server, fake.session, "Support", "support@vendor.example", "Config check", "x", {});
  EXPECT_FALSE(r.sent);
  // The status is "Unable to send message", the subject, "-", a newline and the transport's error.
  // The same text appears in an exclamation box.
  EXPECT_EQ(r.status, "Unable to send message Config check-\nconnection refused");
  ASSERT_EQ(site.host.boxes.size(), 1u);
  EXPECT_EQ(site.host.boxes[0].text, r.status);
  EXPECT_EQ(site.host.boxes[0].icon, platform::ui::Icon::exclamation);
  EXPECT_EQ(site.count_lines_starting("ER:SENDCDOMESSAGENOW:"), 1u);
}

}  // namespace
}  // namespace vexra::mail
