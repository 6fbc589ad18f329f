// The error report mail, to a real SMTP receiver and into a Maildir outbox.
#include <gtest/gtest.h>

#include "mail/error_report.h"
#include "mail_site.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::MailSite;
using testing::account_ini;

// The first string is the recipient, as expect_report finds it in To, and the second is the
// subject; the tag in the subject lets a test find its own mail among others in a shared receiver.
store::ErrorMail check_complete(const std::string& tag) {
  return {"admin@council.example", "Vexra Sample Borough-SUBCHECK " + tag,
          "Vexra Sample Borough-Submission Check Complete\r\nNone\r\n04/03/2026 05:06:07"};
}

// Checks a delivered report against what check_complete built: To must hold the admin address with
// that same address as its name, and the sender must be the address use_information_mailbox gave
// the INFORMATION mailbox.
void expect_report(const mb::Message& m, const std::string& tag) {
  EXPECT_EQ(m.subject(), "Vexra Sample Borough-SUBCHECK " + tag);
  EXPECT_EQ(m.to().at(0), (mb::Address{"admin@council.example", "admin@council.example"}));
  EXPECT_EQ(m.sender().address, "info@council.example");
  std::string text = m.text();
  // CRs are erased and trailing spaces and newlines are cut off, so the body compares the same
  // whatever line endings or trailing blank lines it gained in transit.
  std::erase(text, '\r');
  EXPECT_EQ(text.substr(0, text.find_last_not_of(" \n") + 1),
            "Vexra Sample Borough-Submission Check Complete\nNone\n04/03/2026 05:06:07");
}

// The profile must name an [account] section from account_ini for the logon to succeed; the
// Maildir test passes "information" in lower case and still succeeds, while the third test names a
// profile with no section.
void use_information_mailbox(MailSite& site, const std::string& profile) {
  auto& info = site.server.store.working_mailboxes.INFORMATION;
  info.EmailUserName = profile;
  info.EmailAddress = "info@council.example";
  info.EmailPassword = "pw";
}

TEST(ErrorReport, ArrivesInTheSmtpSink) {
  auto sink = testing::smtp_sink();
  // Skipped, not failed, when no SMTP receiver is configured.
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  MailSite site(account_ini("INFORMATION", "maildir:///unused", sink->url, "info@council.example"));
  use_information_mailbox(site, "INFORMATION");
  std::string tag = testing::marker("report");
  auto st = SendErrorMail(site.server, check_complete(tag));
  ASSERT_TRUE(st.ok()) << st.error().message;
  // Only mail carrying this run's marker is counted, so other runs sharing the receiver cannot
  // change the expected count of one.
  auto got = testing::sink_messages_containing(*sink, tag);
  ASSERT_EQ(got.size(), 1u);
  expect_report(*mb::Message::parse(got[0]), tag);
}

TEST(ErrorReport, ArrivesInAMaildirOutbox) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + (tmp / "outbox").string(),
                            "info@council.example"));
  use_information_mailbox(site, "information");
  auto st = SendErrorMail(site.server, check_complete("x"));
  ASSERT_TRUE(st.ok()) << st.error().message;
  auto mails = testing::maildir_mails(tmp / "outbox");
  ASSERT_EQ(mails.size(), 1u);
  expect_report(mails[0], "x");
  // The re-entry flag is clear again once a send has finished.
  EXPECT_FALSE(site.server.mail.sending_error_report);
}

TEST(ErrorReport, FailedReportIsLoggedOnceAndNeverNests) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + (tmp / "outbox").string(),
                            "info@council.example"));
  // The mailbox setting names a profile with no account: the logon fails.
  use_information_mailbox(site, "SUBMISSIONS");
  auto st = SendErrorMail(site.server, check_complete("x"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::auth);
  // Apart from the Setting lines, the failure writes exactly one status line, and it is the
  // ER:SENDCDOMESSAGETOANYONE: line.
  EXPECT_EQ(site.lines().size() - site.count_lines_starting("Setting"), 1u);
  EXPECT_EQ(site.count_lines_starting("ER:SENDCDOMESSAGETOANYONE:"), 1u);
  EXPECT_FALSE(site.server.mail.sending_error_report);

  // A report asked for while one is on its way (from a failure inside it) is refused.
  use_information_mailbox(site, "INFORMATION");
  site.server.mail.sending_error_report = true;
  st = SendErrorMail(site.server, check_complete("x"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::busy);
  EXPECT_TRUE(testing::maildir_mails(tmp / "outbox").empty());

  site.server.mail.sending_error_report = false;
  auto nobody = check_complete("x");
  // With no recipient the send still reports success, and no mail is written.
  nobody.to.clear();
  EXPECT_TRUE(SendErrorMail(site.server, nobody).ok());
  EXPECT_TRUE(testing::maildir_mails(tmp / "outbox").empty());
}

}  // namespace
}  // namespace vexra::mail
