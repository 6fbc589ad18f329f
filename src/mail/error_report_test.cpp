// The error route's report mail, to a real SMTP receiver and into a Maildir outbox.
#include <gtest/gtest.h>

#include "mail/error_report.h"
#include "mail_site.h"
#include "mail/error_log.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::MailSite;
using testing::account_ini;

// A site whose error log mails its entries to the administrator from `profile`.
void report_errors(MailSite& site, const std::string& profile) {
  // A non-empty ReportErrorsTo makes SaveErrorLog mail each entry; EmailUserName picks the account
  // profile the INFORMATION mailbox logs on with.
  site.server.store.general.ReportErrorsTo = "admin@council.example";
  auto& info = site.server.store.working_mailboxes.INFORMATION;
  info.EmailUserName = profile;
  info.EmailAddress = "info@council.example";
  info.EmailPassword = "pw";
}

std::string log_check_complete(MailSite& site, const std::string& tag) {
  // The type carries the tag, so the mail's subject, "<organisation>-SUBCHECK <tag>", names this
  // run's report.
  return subLogError(site.server, "SUBCHECK " + tag, "Submission Check Complete", testing::fixed_time(),
                            "Checked on Profile SUBMISSION", "None");
}

void expect_report(const mb::Message& m, const std::string& tag) {
  EXPECT_EQ(m.subject(), "Vexra Sample Borough-SUBCHECK " + tag);
  EXPECT_EQ(m.to().at(0), (mb::Address{"admin@council.example", "admin@council.example"}));
  EXPECT_EQ(m.sender().address, "info@council.example");
  std::string text = m.text();
  // Carriage returns are dropped and trailing blanks and newlines cut before the body is compared,
  // so line endings do not affect the check.
  std::erase(text, '\r');
  EXPECT_EQ(text.substr(0, text.find_last_not_of(" \n") + 1),
            "Vexra Sample Borough-Submission Check Complete\nNone\n04/03/2026 05:06:07");
}

TEST(ErrorReport, ArrivesInTheSmtpSink) {
  auto sink = testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  MailSite site(account_ini("INFORMATION", "maildir:///unused", sink->url, "info@council.example"));
  report_errors(site, "INFORMATION");
  // A unique tag lets the search skip mails that other runs left in the shared sink.
  std::string tag = testing::marker("report");
  EXPECT_NE(log_check_complete(site, tag), "");
  auto got = testing::sink_messages_containing(*sink, tag);
  ASSERT_EQ(got.size(), 1u);
  expect_report(*mb::Message::parse(got[0]), tag);
  // No "ER:" line means neither the entry nor its mail logged a failure.
  EXPECT_EQ(site.count_lines_starting("ER:"), 0u);
}

TEST(ErrorReport, ArrivesInAMaildirOutbox) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + (tmp / "outbox").string(),
                            "info@council.example"));
  // The profile is given in lower case yet the mail must arrive, so the test expects the profile
  // name to match the INFORMATION account without regard to case.
  report_errors(site, "information");
  EXPECT_NE(log_check_complete(site, "x"), "");
  auto mails = testing::maildir_mails(tmp / "outbox");
  ASSERT_EQ(mails.size(), 1u);
  expect_report(mails[0], "x");
  // The guard must have cleared the flag once the send returned.
  EXPECT_FALSE(site.server.mail.sending_error_report);
}

TEST(ErrorReport, FailedReportIsLoggedOnceAndTheEntryStays) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + (tmp / "outbox").string(),
                            "info@council.example"));
  // The mailbox setting names a profile with no account: the logon fails.
  report_errors(site, "SUBMISSIONS");
  std::string id = log_check_complete(site, "x");
  ASSERT_NE(id, "");
  // The row is written before the mail is tried, so a failed mail still leaves the entry loadable.
  EXPECT_TRUE(store::LoadErrorLog(site.server, id).ok());
  EXPECT_EQ(site.count_lines_starting("ER:"), 1u);
  // The single error line is SaveErrorLog's, tagged with its name; neither SendErrorMail nor
  // subLogError adds another.
  EXPECT_EQ(site.count_lines_starting("ER:SAVEERRORLOG:LOGON FAILED"), 1u);
  EXPECT_FALSE(site.server.mail.sending_error_report);
}

TEST(ErrorReport, NeverNestsAndNeedsARecipient) {
  testing::TempDir tmp;
  MailSite site(account_ini("INFORMATION", "maildir:///unused", "maildir://" + (tmp / "outbox").string(),
                            "info@council.example"));
  report_errors(site, "INFORMATION");
  store::ErrorMail mail{"admin@council.example", "S", "B"};
  // A report asked for while one is on its way (from a failure inside it) is refused.
  site.server.mail.sending_error_report = true;
  auto st = SendErrorMail(site.server, mail);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::busy);
  site.server.mail.sending_error_report = false;
  mail.to.clear();
  // With the flag cleared, an empty recipient still returns success, and the empty outbox shows
  // that neither call sent a mail.
  EXPECT_TRUE(SendErrorMail(site.server, mail).ok());
  EXPECT_TRUE(testing::maildir_mails(tmp / "outbox").empty());
}

}  // namespace
}  // namespace vexra::mail
