// The manager sign-in of a manual start, on a sample installation with a scripted window.
#include <gtest/gtest.h>

#include <deque>

#include "console/sign_in.h"
#include "mail_site.h"
#include "support/server_fixture.h"

namespace vexra::console {
namespace {

using Kind = SignInAttempt::Kind;

// Stands in for the sign-in window and plays back queued attempts in order. It records every form
// shown, every refusal message and the signed-in flag it is closed with, so each test can check
// what the sign-in loop did.
class ScriptedWindow : public SignInWindow {
 public:
  std::deque<SignInAttempt> attempts;
  std::vector<std::string> refusals;
  std::optional<bool> closed_signed_in;
  std::vector<SignInForm> shown;

  // Each call records the form before taking an attempt, so `shown` grows once per prompt. When
  // the queue runs dry, a value-initialised attempt is returned.
  SignInAttempt wait(const SignInForm& form) override {
    shown.push_back(form);
    if (attempts.empty()) return {};
    SignInAttempt a = attempts.front();
    attempts.pop_front();
    return a;
  }
  void refused(const std::string& message) override { refusals.push_back(message); }
  // Only the flag is kept and the message is ignored. The optional stays empty until `closed`
  // runs, so a test can tell a window that was never closed from one closed without a sign-in.
  void closed(bool signed_in, const std::string&) override { closed_signed_in = signed_in; }
};

// Builds an attempt of kind ok that carries the typed password, with an empty third field.
SignInAttempt ok(const std::string& password) { return {Kind::ok, password, ""}; }

struct SignIn : ::testing::Test {
  testing::MailSiteOn<testing::ServerFixture> site;
  ScriptedWindow window;
};

// Three refused attempts come before the right one. The upper-case "MANAGER" is refused, so the
// password check is case-sensitive, while the form's user field shows "MANAGER".
TEST_F(SignIn, WrongPasswordsAreRefusedUntilTheRightOne) {
  // Case counts: the stored password is "manager".
  window.attempts = {ok("wrong"), ok("MANAGER"), ok(""), ok("manager")};
  EXPECT_TRUE(fnManagerLogin(site.server, window));
  EXPECT_EQ(window.refusals, std::vector<std::string>(3, kInvalidPassword));
  EXPECT_EQ(window.closed_signed_in, true);
  ASSERT_FALSE(window.shown.empty());
  EXPECT_EQ(window.shown[0].user, "MANAGER");
}

// The cancel comes after one refusal. The result is false, the window closes as not signed in, and
// the current data set is left alone.
TEST_F(SignIn, CancelEndsTheSignIn) {
  window.attempts = {ok("wrong"), {Kind::cancel, "", ""}};
  EXPECT_FALSE(fnManagerLogin(site.server, window));
  EXPECT_EQ(window.closed_signed_in, false);
  EXPECT_FALSE(site.server.run.blnDataSetChanged);
}

// The stored password matches, but with SecSuper false the sign-in still fails.
TEST_F(SignIn, RightPasswordWithoutTheSupervisorRightIsNotEnough) {
  site.update_manager("SecSuper", false);
  window.attempts = {ok("manager")};
  EXPECT_FALSE(fnManagerLogin(site.server, window));
  EXPECT_EQ(window.closed_signed_in, false);
}

// An empty typed password is refused even though it equals the empty stored one. The cancel that
// follows ends the loop, so exactly one refusal is recorded.
TEST_F(SignIn, AnEmptyStoredPasswordNeverSignsIn) {
  site.update_manager("Password", "");
  window.attempts = {ok(""), {Kind::cancel, "", ""}};
  EXPECT_FALSE(fnManagerLogin(site.server, window));
  EXPECT_EQ(window.refusals, std::vector<std::string>{kInvalidPassword});
}

// The password left in CurrentUser does not let "manager" through. The queued ok answers the
// "Username Not Found" box. The pick attempt then switches the data set to "OTHER" while the
// result stays false.
TEST_F(SignIn, NoManagerRowRefusesEveryPasswordButLetsADataSetBePicked) {
  site.server.docreg.CurrentUser.Password = "left over from another data set";
  site.update_manager("NAME", "SOMEONE");
  site.host.answers = {platform::ui::Answer::ok};
  window.attempts = {ok("manager"), {Kind::pick, "", "OTHER"}};
  EXPECT_FALSE(fnManagerLogin(site.server, window));
  EXPECT_EQ(window.refusals, std::vector<std::string>{kInvalidPassword});
  EXPECT_TRUE(site.server.run.blnDataSetChanged);
  EXPECT_EQ(site.server.run.strCurrentDataSet, "OTHER");
  ASSERT_FALSE(site.host.boxes.empty());
  EXPECT_EQ(site.host.boxes[0].text, "Username Not Found");
}

}  // namespace
}  // namespace vexra::console
