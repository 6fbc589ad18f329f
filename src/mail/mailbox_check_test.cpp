#include "mail/mailbox_check.h"

#include <gtest/gtest.h>

#include "check_site.h"
#include "platform/mailbox/fake.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::raw_mail;

// The session owns its store and transport; these let the test look at the fakes afterwards.
class SharedStore : public mb::Store {
 public:
  explicit SharedStore(mb::FakeStore& s) : s_(s) {}
  Status logon(const std::string& pw) override { return s_.logon(pw); }
  void logoff() override { s_.logoff(); }
  const std::string& profile_name() const override { return s_.profile_name(); }
  Result<std::vector<mb::MessageId>> inbox_snapshot() override {
    if (fail_snapshot) return Error(Errc::mail, "connection reset by peer");
    return s_.inbox_snapshot();
  }
  Result<mb::Message> fetch(const mb::MessageId& id) override { return s_.fetch(id); }
  Status move_to_folder(const mb::MessageId& id, std::string_view f) override { return s_.move_to_folder(id, f); }
  Status remove(const mb::MessageId& id) override { return s_.remove(id); }
  Status create_folder(std::string_view f) override { return s_.create_folder(f); }
  Status append(std::string_view f, std::string_view raw) override { return s_.append(f, raw); }
  bool fail_snapshot = false;

 private:
  mb::FakeStore& s_;
};

class SharedTransport : public mb::Transport {
 public:
  explicit SharedTransport(mb::FakeTransport& t) : t_(t) {}
  Status send(const mb::OutgoingMessage& m) override { return t_.send(m); }

 private:
  mb::FakeTransport& t_;
};

struct Call {
  std::string handler, subject, profile;
};

class CheckTest : public ::testing::Test {
 protected:
  CheckTest() : store_("Fake", "pw"), transport_(account()) {
    server().store.general.BADEMAILSTO = "bad@council.example";
    hooks_.logon = [this](Server&, const std::string& profile, const std::string& password)
        -> Result<MailSession> {
      logons_.push_back({profile, password});
      if (fail_logon_) return Error(Errc::auth, "password refused for \"" + profile + "\"");
      auto shared = std::make_unique<SharedStore>(store_);
      shared->fail_snapshot = fail_snapshot_;
      VEXRA_TRY(shared->logon("pw"));
      return MailSession(account(), std::make_unique<SharedTransport>(transport_), std::move(shared));
    };
    auto record = [this](const char* name) {
      return [this, name](Server&, MailSession&, const mb::Message& m, const std::string& profile) {
        calls_.push_back({name, m.subject(), profile});
      };
    };
    hooks_.submission = record("submission");
    hooks_.planning = record("planning");
    hooks_.tracking = [this](Server&, MailSession&, const mb::Message& m) {
      calls_.push_back({"tracking", m.subject(), ""});
    };
  }

  static mb::Account account() {
    mb::Account a;
    a.name = "Fake";
    a.from_address = "subs@council.example";
    return a;
  }
  Server& server() { return site_.server; }
  std::vector<std::string> inbox_subjects() {
    std::vector<std::string> out;
    for (const auto& m : store_.folder("INBOX")) out.push_back(mb::Message::parse(m.raw)->subject());
    return out;
  }
  // Oldest first: submission, planning, tracking, unknown.
  void deliver_one_of_each() {
    store_.deliver(raw_mail("{AB12} plans", {"{AB12}.CSV", "{AB12}.INV", "plan.pdf"}));
    store_.deliver(raw_mail("{PP7} portal", {"PLANNING.XML", "FULLPLANNINGPROPOSAL.CAB"}));
    store_.deliver(raw_mail("{AB12}", {}));
    store_.deliver(raw_mail("Re: {AB12} question", {"photo.jpg"}, "please look"));
  }
  platform::db::Rows entries() { return site_.rows("ERRORLOG"); }

  testing::CheckSite site_;
  mb::FakeStore store_;
  mb::FakeTransport transport_;
  CheckHooks hooks_;
  std::vector<Call> calls_;
  std::vector<std::pair<std::string, std::string>> logons_;
  bool fail_logon_ = false, fail_snapshot_ = false;
};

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
  subCheckMailBox(server(), "", hooks_);

  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].handler, "tracking");
  EXPECT_EQ(calls_[1].handler, "planning");
  EXPECT_EQ(calls_[1].profile, "Fake");
  EXPECT_EQ(calls_[2].handler, "submission");

  ASSERT_EQ(transport_.sent().size(), 1u);
  const auto& fw = transport_.sent()[0];
  EXPECT_EQ(fw.recipients, std::vector<std::string>{"bad@council.example"});
  EXPECT_NE(fw.data.find("Subject: FW: Re: {AB12} question"), std::string::npos) << fw.data;
  EXPECT_NE(fw.data.find("please look"), std::string::npos);
  EXPECT_NE(fw.data.find("message/rfc822"), std::string::npos) << "the original goes along whole";
  EXPECT_NE(fw.data.find("data of photo.jpg"), std::string::npos);
  // The handlers here leave their mails; only the forwarded one is gone.
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"{AB12} plans", "{PP7} portal", "{AB12}"}));

  auto rows = entries();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("ERRORTYPE"), "SUBCHECK");
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION"), "Submission Check Complete: account Fake");
  EXPECT_EQ(rows[0].text("SUBID"), "Checked on Profile ");
  EXPECT_EQ(rows[0].text("ERRORACTION"), "None");
  EXPECT_FALSE(server().run.check_in_progress);
  EXPECT_FALSE(store_.logged_on());
  EXPECT_TRUE(site_.logged("Starting a full MailBox Check"));
  EXPECT_TRUE(site_.logged("There are 4 items in the inbox"));
  EXPECT_TRUE(site_.logged("Selecting mail item (4)"));
  EXPECT_TRUE(site_.logged("Message is of type UNKNOWN"));
}

TEST_F(CheckTest, SubmissionsCheckLeavesEveryMailButTheUnknown) {
  deliver_one_of_each();
  CheckHooks real_handlers;
  real_handlers.logon = hooks_.logon;
  subCheckMailBox(server(), "Submission", real_handlers);
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"{AB12} plans", "{PP7} portal", "{AB12}"}));
  EXPECT_TRUE(site_.logged("Starting New mail - Querying Recipient"));  // the intake took them
  EXPECT_TRUE(site_.logged("Starting New mail - Querying Application Email"));
  EXPECT_FALSE(site_.logged("SUBACTIONTRACKING")) << "a submissions check leaves tracking requests alone";
  EXPECT_EQ(transport_.sent().size(), 1u);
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
    subCheckMailBox(server(), "TRACKING", hooks_);
    EXPECT_EQ(inbox_subjects(), std::vector<std::string>{"hello"}) << c.bad_address;
  }
  EXPECT_TRUE(transport_.sent().empty());
  EXPECT_EQ(site_.lines_with("ER:SUBFORWARDMAIL:").size(), 2u);
  EXPECT_EQ(site_.lines_with("WAS NOT FORWARDED AND STAYS IN THE INBOX").size(), 2u);
}

TEST_F(CheckTest, SecondCheckWhileOneRunsIsRefusedAndTheFirstGoesOn) {
  store_.deliver(raw_mail("{AB12}", {}));
  hooks_.tracking = [this](Server& s, MailSession&, const mb::Message&) {
    calls_.push_back({"tracking", "", ""});
    subCheckMailBox(s, "Submission", hooks_);  // a menu command fired while the check yields
  };
  subCheckMailBox(server(), "TRACKING", hooks_);

  EXPECT_EQ(logons_.size(), 1u);
  EXPECT_EQ(calls_.size(), 1u);
  auto rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text("ERRORTYPE"), "Submission");
  EXPECT_EQ(rows[0].text("ERRORDESCRIPTION"), "A previous In-Box Check is already in progress");
  EXPECT_EQ(rows[0].text("SUBID"), "n/a");
  EXPECT_EQ(rows[0].text("ERRORACTION"), "InBox Check Aborted");
  EXPECT_EQ(rows[1].text("ERRORDESCRIPTION"), "Submission Check Complete: account Fake");
  EXPECT_EQ(rows[1].text("SUBID"), "Checked on Profile TRACKING");
  EXPECT_FALSE(server().run.check_in_progress);
}

TEST_F(CheckTest, FailedLogonOrWalkEndsWithTheReason) {
  struct Case {
    bool logon_fails, snapshot_fails;
    std::string reason;
  } cases[] = {
      {true, false, "logon to \"subs\" failed: password refused for \"subs\""},
      {false, true, "the Inbox of \"Fake\" could not be read: connection reset by peer"},
  };
  server().store.working_mailboxes.SUBMISSIONS.EmailUserName = "subs";
  for (const auto& c : cases) {
    fail_logon_ = c.logon_fails;
    fail_snapshot_ = c.snapshot_fails;
    site_.exec("DELETE FROM ERRORLOG");
    subCheckMailBox(server(), "SUBMISSION", hooks_);
    auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("ERRORACTION"), "InBox Check Aborted");
    EXPECT_NE(rows[0].text("ERRORDESCRIPTION").find(c.reason), std::string::npos) << rows[0].text("ERRORDESCRIPTION");
    EXPECT_EQ(rows[0].text("ERRORDESCRIPTION").find("Complete"), std::string::npos);
    EXPECT_FALSE(server().run.check_in_progress);
    EXPECT_FALSE(store_.logged_on());
  }
  EXPECT_EQ(site_.lines_with("Completed MailBox check ").size(), 2u);
}

TEST_F(CheckTest, EachModeLogsOnWithItsMailbox) {
  auto& boxes = server().store.working_mailboxes;
  boxes.SUBMISSIONS = {true, "subs", "s@x", "spw", 0, ""};
  boxes.TRACKING = {true, "track", "t@x", "tpw", 0, ""};
  boxes.INFORMATION = {true, "", "i@x", "ipw", 0, ""};  // no profile: the default account, no password
  struct Case {
    std::string mode, profile, password;
  } cases[] = {{"SUBMISSION", "subs", "spw"}, {"", "subs", "spw"},   {"tracking", "track", "tpw"},
               {"INFO", "", ""},              {"PLANNING", "", ""}, {"other", "", ""}};
  for (const auto& c : cases) {
    logons_.clear();
    subCheckMailBox(server(), c.mode, hooks_);
    ASSERT_EQ(logons_.size(), 1u);
    EXPECT_EQ(logons_[0].first, c.profile) << c.mode;
    EXPECT_EQ(logons_[0].second, c.password) << c.mode;
  }
}

TEST_F(CheckTest, StartCommandRunsWithoutAShellAndWithATimeLimitInEveryMode) {
  server().store.console_mailboxes.SUBMISSIONS.StartCommand = "fetchmail -f '/etc/my rc' ; rm -rf /";
  platform::proc::ScriptedRunner runner;
  hooks_.runner = &runner;
  subCheckMailBox(server(), "TRACKING", hooks_);
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].argv,
            (std::vector<std::string>{"fetchmail", "-f", "/etc/my rc", ";", "rm", "-rf", "/"}));
  ASSERT_TRUE(runner.commands[0].deadline.has_value());
  EXPECT_EQ(*runner.commands[0].deadline, kStartCommandLimit);
  EXPECT_EQ(logons_.size(), 1u);
}

}  // namespace
}  // namespace vexra::mail
