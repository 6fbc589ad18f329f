/*
 * Tests the mailbox check against a fake mail store and transport. The handlers only record which
 * mail reached them and under which profile. CheckTest wires the fake mail and a scripted command
 * runner into the site's Env, and sets the check accounts and a bad-mail address. After each
 * check, the tests read back the Inbox subjects, the ERRORLOG rows, the logons, the sent mail and
 * the log lines.
 */
#include "mail/mailbox_check.h"

#include <gtest/gtest.h>

#include "support/check_site.h"
#include "support/mail_fixture.h"
#include "testing/fake_mail.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::raw_mail;

// One recorded handler call. Tracking calls and safe points leave the profile empty.
struct Call {
  std::string handler, subject, profile;
};

// Every account reads the fake mail of the Env; the handlers only record what they are given.
class CheckTest : public ::testing::Test {
 protected:
  // site_ is declared before mail_, store_ and transport_, so it already exists when those
  // references bind to its fake mail.
  CheckTest() : mail_(site_.env.fake_mail), store_(mail_.store), transport_(mail_.transport) {
    site_.env.mail_slot = &mail_;
    site_.env.runner_slot = &site_.env.scripted_runner;
    server().installation.accounts = testing::check_accounts();
    server().store.general.BADEMAILSTO = "bad@council.example";
    auto record = [this](const char* name) {
      // The trailing bool is ignored by the recorder.
      return [this, name](Server&, MailSession&, const mb::Message& m, const std::string& profile, bool) {
        calls_.push_back({name, m.subject(), profile});
      };
    };
    handlers.submission = record("submission");
    handlers.planning = record("planning");
    handlers.tracking = [this](Server&, MailSession&, const mb::Message& m) {
      calls_.push_back({"tracking", m.subject(), ""});
    };
  }

  Server& server() { return site_.server; }
  std::vector<std::string> inbox_subjects() {
    std::vector<std::string> out;
    for (const auto& m : store_.folder("INBOX")) out.push_back(mb::Message::parse(m.raw)->subject());
    return out;
  }
  // Oldest first: submission, planning, tracking, unknown.
  void deliver_one_of_each() {
    // Delivery order is oldest first. The walk sees the mails in reverse, so the unknown mail is
    // handled first and the submission last.
    store_.deliver(raw_mail("{AB12} plans", {"{AB12}.CSV", "{AB12}.INV", "plan.pdf"}));
    store_.deliver(raw_mail("{PP7} portal", {"PLANNING.XML", "FULLPLANNINGPROPOSAL.CAB"}));
    store_.deliver(raw_mail("{AB12}", {}));
    store_.deliver(raw_mail("Re: {AB12} question", {"photo.jpg"}, "please look"));
  }
  platform::db::Rows entries() { return site_.rows("ERRORLOG"); }

  testing::CheckSiteOf<testing::MailFixture> site_;
  testing::FakeMail& mail_;
  testing::FakeStore& store_;
  testing::FakeTransport& transport_;
  std::vector<Call> calls_;
  MailHandlers handlers;  // recorders
};

// Each mode is checked against all four types. UNKNOWN is forwarded in every mode, even an
// unrecognised one.
TEST(CheckAction, ModeByType) {
  using A = CheckAction;
  struct Case {
    std::string mode;
    A submission, planning, tracking;
  } cases[] = {
      {"SUBMISSION", A::submission, A::planning, A::leave},
      {"submission", A::submission, A::planning, A::leave},  // modes compare without case
      {"TRACKING", A::leave, A::leave, A::tracking},
      {"INFO", A::leave, A::leave, A::leave},
      {"Planning", A::leave, A::planning, A::leave},
      {"", A::submission, A::planning, A::tracking},
      {"ANYTHING", A::leave, A::leave, A::leave},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_action(c.mode, "SUBMISSION"), c.submission) << c.mode;
    EXPECT_EQ(check_action(c.mode, "PLANNING"), c.planning) << c.mode;
    EXPECT_EQ(check_action(c.mode, "TRACKING"), c.tracking) << c.mode;
    EXPECT_EQ(check_action(c.mode, "UNKNOWN"), A::forward) << c.mode;
  }
}

TEST_F(CheckTest, FullCheckHandsEachTypeOnNewestFirstAndForwardsTheUnknown) {
  deliver_one_of_each();
  subCheckMailBox(server(), "", handlers);

  // There are three handler calls in newest-first order. The unknown mail gets no handler call,
  // only the one forward.
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].handler, "tracking");
  EXPECT_EQ(calls_[1].handler, "planning");
  // The planning handler receives the name of the account the session logged on to.
  EXPECT_EQ(calls_[1].profile, "Fake");
  EXPECT_EQ(calls_[2].handler, "submission");

  ASSERT_EQ(transport_.sent().size(), 1u);
  const auto& fw = transport_.sent()[0];
  EXPECT_EQ(fw.recipients, std::vector<std::string>{"bad@council.example"});
  EXPECT_NE(fw.data.find("Subject: FW: Re: {AB12} question"), std::string::npos) << fw.data;
  EXPECT_NE(fw.data.find("please look"), std::string::npos);
  // The forward carries the original whole as an attached message, together with its text and
  // attachment data.
  EXPECT_NE(fw.data.find("message/rfc822"), std::string::npos) << "the original goes along whole";
  EXPECT_NE(fw.data.find("data of photo.jpg"), std::string::npos);
  // The handlers here leave their mails; only the forwarded one is gone.
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"{AB12} plans", "{PP7} portal", "{AB12}"}));

  auto rows = entries();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("ERRORTYPE"), "SUBCHECK");
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION"), "Submission Check Complete");
  // The full check's mode is empty, so the Sub ID column ends in a trailing space.
  EXPECT_EQ(rows[0].text("SUBID"), "Checked on Profile ");
  EXPECT_EQ(rows[0].text("ERRORACTION"), "None");
  EXPECT_FALSE(server().run.check_in_progress);
  // finish logged the session off even though the walk succeeded.
  EXPECT_FALSE(store_.logged_on());
  EXPECT_TRUE(site_.logged("Starting a full MailBox Check"));
  EXPECT_TRUE(site_.logged("There are 4 items in the inbox"));
  // The first item selected is numbered 4, because the loop counts down from the count.
  EXPECT_TRUE(site_.logged("Selecting mail item (4)"));
  EXPECT_TRUE(site_.logged("Message is of type UNKNOWN"));
}

// Safe points fall between two mails, none before the first or after the last.
TEST_F(CheckTest, SafePointsFallBetweenMails) {
  deliver_one_of_each();
  handlers.safe_point = [this] { calls_.push_back({"safe point", "", ""}); };
  subCheckMailBox(server(), "", handlers);
  std::vector<std::string> seen;
  for (const auto& c : calls_) seen.push_back(c.handler);
  // The first mail is the unknown one, forwarded.
  EXPECT_EQ(seen, (std::vector<std::string>{"safe point", "tracking", "safe point", "planning", "safe point",
                                            "submission"}));
}

TEST_F(CheckTest, UnknownMailStaysWhenItCannotBeForwarded) {
  store_.deliver(raw_mail("hello", {}));
  struct Case {
    std::string bad_address;
    bool send_fails;
  } cases[] = {{"", false}, {"bad@council.example", true}, {"not an address", false}};
  for (const auto& c : cases) {
    server().store.general.BADEMAILSTO = c.bad_address;
    if (c.send_fails) transport_.fail_next_send(Error(Errc::mail, "450 mailbox unavailable"));
    subCheckMailBox(server(), "TRACKING", handlers);
    EXPECT_EQ(inbox_subjects(), std::vector<std::string>{"hello"}) << c.bad_address;
  }
  EXPECT_TRUE(transport_.sent().empty());
  // Only the two attempted forwards log a failure, and both log that the mail stays.
  EXPECT_EQ(site_.lines_with("ER:SUBFORWARDMAIL:").size(), 2u);
  EXPECT_EQ(site_.lines_with("WAS NOT FORWARDED AND STAYS IN THE INBOX").size(), 2u);
}

TEST_F(CheckTest, SecondCheckWhileOneRunsIsRefusedAndTheFirstGoesOn) {
  store_.deliver(raw_mail("{AB12}", {}));
  // The tracking handler starts a second check while the first one still holds the busy flag.
  handlers.tracking = [this](Server& s, MailSession&, const mb::Message&) {
    calls_.push_back({"tracking", "", ""});
    subCheckMailBox(s, "Submission", handlers);  // a menu command fired while the check yields
  };
  subCheckMailBox(server(), "TRACKING", handlers);

  // There is one logon, because the refused check never reached the mailbox.
  EXPECT_EQ(mail_.logons.size(), 1u);
  EXPECT_EQ(calls_.size(), 1u);
  auto rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  // The refused entry comes first because it is written during the walk, while the first check's
  // entry waits until its flag is cleared.
  EXPECT_EQ(rows[0].text("ERRORTYPE"), "Submission");
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION"), "A previous In-Box Check is already in progress");
  EXPECT_EQ(rows[0].text("SUBID"), "n/a");
  EXPECT_EQ(rows[0].text("ERRORACTION"), "InBox Check Aborted");
  EXPECT_EQ(rows[1].text("ERRORDESCRIPTION"), "Submission Check Complete");
  EXPECT_EQ(rows[1].text("SUBID"), "Checked on Profile TRACKING");
  EXPECT_FALSE(server().run.check_in_progress);
}

TEST_F(CheckTest, FailedLogonOrWalkEndsWithTheReason) {
  // The entry names the account tried as its section names it, whatever the profile's case.
  struct Case {
    std::string profile;
    bool logon_fails, snapshot_fails;
    std::string reason;
  } cases[] = {
      {"SUBS", true, false, "InBox check of account subs failed: logon to \"SUBS\" failed: password refused"},
      {"nobody", false, false, "InBox check of account nobody failed: logon to \"nobody\" failed: Logon failed"},
      {"subs", false, true, "InBox check of account subs failed: the Inbox of \"subs\" could not be read: "
                            "connection reset by peer"},
  };
  for (const auto& c : cases) {
    server().store.working_mailboxes.SUBMISSIONS.EmailUserName = c.profile;
    if (c.logon_fails) mail_.fail_next_logon(Error(Errc::auth, "password refused for \"subs\""));
    if (c.snapshot_fails) store_.fail_next_snapshot(Error(Errc::mail, "connection reset by peer"));
    // The entries are cleared so that each case counts exactly one.
    site_.exec("DELETE FROM ERRORLOG");
    subCheckMailBox(server(), "SUBMISSION", handlers);
    auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("ERRORACTION"), "InBox Check Aborted");
    EXPECT_NE(rows[0].text("ERRORDESCRIPTION").find(c.reason), std::string::npos) << rows[0].text("ERRORDESCRIPTION");
    EXPECT_EQ(rows[0].text("ERRORDESCRIPTION").find("Complete"), std::string::npos);
    EXPECT_FALSE(server().run.check_in_progress);
    EXPECT_FALSE(store_.logged_on());
  }
  // finish runs in every case, so each of the three cases logs one completion line.
  EXPECT_EQ(site_.lines_with("Completed MailBox check ").size(), 3u);
}

TEST_F(CheckTest, EachModeLogsOnWithItsMailbox) {
  auto& boxes = server().store.working_mailboxes;
  boxes.SUBMISSIONS = {true, "subs", "s@x", "spw", 0, ""};
  boxes.TRACKING = {true, "track", "t@x", "tpw", 0, ""};
  boxes.INFORMATION = {true, "", "i@x", "ipw", 0, ""};  // no profile: the default account, no password
  struct Case {
    std::string mode, account, password;
  } cases[] = {{"SUBMISSION", "subs", "spw"}, {"", "subs", "spw"},       {"tracking", "track", "tpw"},
               {"INFO", "Fake", ""},          {"PLANNING", "Fake", ""}, {"other", "Fake", ""}};
  for (const auto& c : cases) {
    mail_.logons.clear();
    subCheckMailBox(server(), c.mode, handlers);
    ASSERT_EQ(mail_.logons.size(), 1u);
    EXPECT_EQ(mail_.logons[0].account, c.account) << c.mode;
    EXPECT_EQ(mail_.logons[0].password, c.password) << c.mode;
  }
}

TEST_F(CheckTest, StartCommandRunsWithoutAShellAndWithATimeLimitInEveryMode) {
  // The quoted path stays one argument, and ';' is a plain argument, so only one command is run.
  server().store.console_mailboxes.SUBMISSIONS.StartCommand = "fetchmail -f '/etc/my rc' ; rm -rf /";
  const auto& runner = site_.env.scripted_runner;
  // TRACKING mode still runs the start command taken from the SUBMISSIONS console mailbox.
  subCheckMailBox(server(), "TRACKING", handlers);
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].argv,
            (std::vector<std::string>{"fetchmail", "-f", "/etc/my rc", ";", "rm", "-rf", "/"}));
  ASSERT_TRUE(runner.commands[0].deadline.has_value());
  EXPECT_EQ(*runner.commands[0].deadline, kStartCommandLimit);
  // The logon still follows the command.
  EXPECT_EQ(mail_.logons.size(), 1u);
}

}  // namespace
}  // namespace vexra::mail
