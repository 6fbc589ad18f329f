// The manual Send/Receive over the three mailboxes, with a real IMAP store for the password
// check; and the support query.
#include <gtest/gtest.h>

#include <thread>

#include "mail/support_query.h"
#include "core/registry.h"
#include "mail/spooler.h"
#include "mail_site.h"

namespace vexra::mail {
namespace {

using testing::MailSite;
using testing::account_ini;

// A maildir URL for a folder under the temporary folder.
std::string maildir_url(const testing::TempDir& tmp, const std::string& name) {
  return "maildir://" + (tmp / name).string();
}

TEST(Spooler, WrongPasswordSkipsOnlyThatMailbox) {
  auto imap = testing::make_imap_account();
  if (!imap) GTEST_SKIP() << "no test IMAP server configured";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // dovecot re-reads its users
  testing::TempDir tmp;
  // Only TRACKING sits on the IMAP server, so only its store checks a real password; the other
  // stores are maildirs.
  MailSite site(account_ini("SUBMISSIONS", maildir_url(tmp, "subs"), maildir_url(tmp, "out"), "subs@council.example") +
                account_ini("TRACKING", imap->url, maildir_url(tmp, "out"), "track@council.example", false, imap->user) +
                account_ini("INFORMATION", maildir_url(tmp, "info"), maildir_url(tmp, "out"), "info@council.example"));
  site.server.mail_client.CHECKSPOOLER = true;

  auto& m = site.server.store.working_mailboxes;
  m.SUBMISSIONS.EmailUserName = "SUBMISSIONS";
  m.TRACKING.EmailUserName = "TRACKING";
  m.TRACKING.EmailPassword = "not-" + imap->password;
  m.INFORMATION.EmailUserName = "INFORMATION";
  int n = subRunSpooler(site.server, true);
  // SUBMISSIONS and INFORMATION log on; TRACKING's refused password costs one error line and does
  // not stop the run.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(site.count_lines_starting("ER:SUBRUNSPOOLER:"), 1u);
  ASSERT_EQ(site.host.boxes.size(), 1u);
  EXPECT_EQ(site.host.boxes[0].text, "Finished Send/Receive");
  EXPECT_EQ(site.host.boxes[0].icon, platform::ui::Icon::information);

  // With the right password every mailbox logs on.
  m.TRACKING.EmailPassword = imap->password;
  EXPECT_EQ(subRunSpooler(site.server, true), 3);
}

TEST(Spooler, MailboxWithoutProfileTakesTheDefaultAndEndsTheRun) {
  testing::TempDir tmp;
  MailSite site(account_ini("SUBMISSIONS", maildir_url(tmp, "subs"), maildir_url(tmp, "out"), "subs@council.example") +
                account_ini("Office", maildir_url(tmp, "office"), maildir_url(tmp, "out"), "office@council.example", true));
  // The account marked by the trailing true is the one reported as default.
  EXPECT_EQ(core::fnGetDefaultProfile(site.server), "Office");
  // TRACKING has no profile: the default account stands in, INFORMATION (unknown) is not visited.
  auto& m = site.server.store.working_mailboxes;
  m.SUBMISSIONS.EmailUserName = "SUBMISSIONS";
  m.INFORMATION.EmailUserName = "NOSUCH";
  // Two logons: SUBMISSIONS, then the default account standing in for TRACKING. INFORMATION's
  // unknown profile is never tried, so no error line is written.
  EXPECT_EQ(subRunSpooler(site.server, true), 2);
  EXPECT_EQ(site.count_lines_starting("ER:"), 0u);
  // The open account alone.
  EXPECT_EQ(subRunSpooler(site.server, false), 1);
  ASSERT_EQ(site.host.boxes.size(), 2u);
  // The second box comes from the default-account run, which shows no icon.
  EXPECT_EQ(site.host.boxes[1].icon, platform::ui::Icon::none);
}

TEST(SupportQuery, SendsTheAnswerWithVersionOrNothing) {
  testing::TempDir tmp;
  MailSite site(account_ini("Office", "maildir:///unused", maildir_url(tmp, "out"), "office@council.example", true));
  site.server.installation.SupportMailAddress = "help@vendor.example";
  site.server.docreg.CurrentUser.EMAILPROFILE = "Office";

  // Answers in turn: cancel, an empty answer, then real text. Only the third is expected to send
  // mail.
  site.host.text_answers = {std::nullopt, std::string(""), std::string("The receipts stopped")};
  EXPECT_EQ(*mail::SendSupportQuery(site.server), Delivery::none);  // cancelled
  EXPECT_EQ(*mail::SendSupportQuery(site.server), Delivery::none);  // empty answer
  EXPECT_TRUE(testing::maildir_mails(tmp / "out").empty());
  EXPECT_EQ(*mail::SendSupportQuery(site.server), Delivery::mailed);

  ASSERT_EQ(site.host.questions.size(), 3u);
  EXPECT_EQ(site.host.questions[0].prompt, "Enter Details of your support query");
  // The query prompt is limited to 255 characters, with its filter flag set.
  EXPECT_EQ(site.host.questions[0].max_length, 255);
  EXPECT_TRUE(site.host.questions[0].filter);
  auto mails = testing::maildir_mails(tmp / "out");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].to()[0], (platform::mailbox::Address{"Docvane Support", "help@vendor.example"}));
  EXPECT_EQ(mails[0].subject(), "TS: at Vexra Sample Borough");
  // The body must start with the server version line followed by the query text.
  EXPECT_EQ(mails[0].text().rfind(std::string("Vexra Server -V.") + VEXRA_VERSION + "\r\nThe receipts stopped", 0), 0u);
}

}  // namespace
}  // namespace vexra::mail
