// A CHECKSUBS run over a real mailbox: a Maildir with a local outbox, and dovecot IMAP with
// the SMTP sink. The settings come from the server database as start-up loads them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/assembly.h"
#include "check_site.h"
#include "mail/mailbox_check.h"
#include "platform/mailbox/store.h"
#include "store/general_settings.h"
#include "store/start_services.h"
#include "support/mail_logon.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::raw_mail;

enum class Kind { maildir, imap };

using testing::files_containing;

// Each test runs once per Kind: a Maildir store with a local outbox directory as its transport, or
// an IMAP account with an SMTP sink. SetUp builds either one before the check runs.
class CheckSubsRun : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string store_url, login, transport_url;
    if (GetParam() == Kind::maildir) {
      store_url = "maildir://" + (tmp_.path() / "Maildir").string();
      transport_url = "maildir://" + (tmp_.path() / "outbox").string();
    } else {
      // The IMAP account and the sink come from the test environment. When either is missing, the
      // case is skipped rather than failed.
      auto a = testing::make_imap_account();
      sink_ = testing::smtp_sink();
      if (!a || !sink_) GTEST_SKIP() << "no test IMAP server or SMTP sink configured";
      store_url = a->url;
      login = a->user;
      password_ = a->password;
      transport_url = sink_->url;
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // dovecot rereads its users each second
    }
    // The site's account section names the store and transport chosen above. Login stays empty for
    // a Maildir, and FromAddress matches EMAILADDRESS in the row inserted below.
    site_.emplace("[account Submissions]\nStoreUrl = " + store_url + "\nLogin = " + login +
                  "\nTransportUrl = " + transport_url + "\nFromAddress = subs@council.example\n");
    // The password goes in as a bound parameter: empty for a Maildir, and whatever the IMAP
    // account gave otherwise.
    site_->exec("INSERT INTO EMAILSETTINGS (MAILTYPE, ENABLED, EMAILUSERNAME, EMAILADDRESS, EMAILPASSWORD, "
                "CHECKFREQUENCY) VALUES ('SUBMISSIONS', -1, 'Submissions', 'subs@council.example', ?, 5)",
                {password_});
    site_->exec("INSERT INTO GENERALSETTINGS (TEMPDIR) VALUES (?)", {(tmp_.path() / "temp").string()});
    store::LoadGeneralSettings(site_->server);  // adds the late columns, BADEMAILSTO among them
    site_->exec("UPDATE GENERALSETTINGS SET BADEMAILSTO = 'bad@council.example'");
    // This second load brings the BADEMAILSTO just written into the in-memory settings; the first
    // load only made the column exist for the UPDATE.
    store::LoadGeneralSettings(site_->server);
    store::StartServices(site_->server);

    // The test's own logged-on handle to the Submissions mailbox. It seeds the inbox before the
    // check and reads it back afterwards.
    auto s = testing::open_logged_on(site_->server.installation.accounts, "Submissions", password_);
    ASSERT_TRUE(s.ok()) << s.error().message;
    store_ = std::move(*s);
  }

  // Returns the inbox subjects in snapshot order. A message that fails to fetch is left out, and a
  // failed snapshot fails the test and yields an empty list.
  std::vector<std::string> inbox_subjects() {
    std::vector<std::string> out;
    auto ids = store_->inbox_snapshot();
    EXPECT_TRUE(ids.ok());
    for (const auto& id : ids.value_or({})) {
      auto m = store_->fetch(id);
      if (m.ok()) out.push_back(m->subject());
    }
    return out;
  }

  // sink_ is set only in the IMAP branch of SetUp, so its presence decides where forwarded mail is
  // looked for: the sink, or files in the Maildir outbox.
  std::vector<std::string> forwards(const std::string& marker) {
    if (sink_) return testing::sink_messages_containing(*sink_, marker);
    return files_containing(tmp_.path() / "outbox", marker);
  }

  testing::TempDir tmp_;
  std::optional<testing::CheckSite> site_;
  std::optional<testing::SmtpSink> sink_;
  std::string password_;
  std::unique_ptr<mb::Store> store_;
};

TEST_P(CheckSubsRun, ForwardsUnknownMailLeavesSubmissionsAndRecordsTheCheck) {
  // The temporary directory's name makes the stray mail's subject unique to this run, so
  // forwards() matches only this test's forward.
  const std::string marker = "stray-" + fs::path(tmp_.path()).filename().string();
  // Three mails carry a reference in braces, one of them with no attachments, and are expected to
  // stay in the inbox. The Lunch mail has no reference and is the one expected to be forwarded.
  for (const auto& raw : {raw_mail("{AB12} plans", {"{AB12}.CSV", "{AB12}.INV", "plan.pdf"}),
                          raw_mail("{PP7} portal", {"PLANNING.XML", "FULLPLANNINGPROPOSAL.CAB"}),
                          raw_mail("{AB12}", {}), raw_mail("Lunch " + marker, {"menu.pdf"}, "see menu")}) {
    ASSERT_TRUE(store_->append("INBOX", raw).ok());
  }
  store_->logoff();

  subCheckMailBox(site_->server, "SUBMISSION", app::mail_handlers(site_->server));  // the job of [START=CHECKSUBS]

  ASSERT_TRUE(store_->logon(password_).ok());
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"{AB12} plans", "{PP7} portal", "{AB12}"}));
  auto fw = forwards("FW: Lunch " + marker);
  ASSERT_EQ(fw.size(), 1u);
  // The forward goes to the BADEMAILSTO address set in SetUp. It carries the original as a
  // message/rfc822 part, whose attachment name shows in the text.
  EXPECT_NE(fw[0].find("bad@council.example"), std::string::npos);
  EXPECT_NE(fw[0].find("message/rfc822"), std::string::npos);
  EXPECT_NE(fw[0].find("menu.pdf"), std::string::npos);

  auto rows = site_->rows("ERRORLOG");
  // The intake writes its own rows for the submission it could not register.
  std::erase_if(rows.rows, [](const auto& r) { return r.text("ERRORTYPE") != "SUBCHECK"; });
  // Exactly one SUBCHECK row is expected, and its SUBID field holds the profile text rather than a
  // submission ID.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION"), "Submission Check Complete");
  EXPECT_EQ(rows[0].text("SUBID"), "Checked on Profile SUBMISSION");
  EXPECT_TRUE(site_->logged("Logged in with profile Submissions"));
  EXPECT_TRUE(site_->logged("Starting New mail - Querying Recipient"));
  EXPECT_TRUE(site_->logged("Completed MailBox check "));
}

TEST_P(CheckSubsRun, WrongPasswordAbortsWithTheReason) {
  if (GetParam() == Kind::maildir) GTEST_SKIP() << "a Maildir has no password";
  // Only the in-memory working password changes, after SetUp has already logged on with the right
  // one, so the logon inside the check is the one that fails.
  site_->server.store.working_mailboxes.SUBMISSIONS.EmailPassword = "wrong";
  subCheckMailBox(site_->server, "SUBMISSION", app::mail_handlers(site_->server));
  auto rows = site_->rows("ERRORLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("ERRORACTION"), "InBox Check Aborted");
  // rfind at position 0 tests that the description starts with this text; the test fixes only that
  // prefix.
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION").rfind("InBox check of account Submissions failed: logon to \"Submissions\" failed", 0), 0u)
      << rows[0].text("ERRORDESCRIPTION");
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION").find("wrong"), std::string::npos) << "no password in the log";
}

// The name generator turns each Kind into the suffix Maildir or Imap in the generated test names.
INSTANTIATE_TEST_SUITE_P(Stores, CheckSubsRun, ::testing::Values(Kind::maildir, Kind::imap),
                         [](const auto& info) { return info.param == Kind::maildir ? "Maildir" : "Imap"; });

}  // namespace
}  // namespace vexra::mail
