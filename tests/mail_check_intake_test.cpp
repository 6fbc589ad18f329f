// A submissions check that hands its mail to the real intake, through the links the whole
// program makes between the layers.
#include <gtest/gtest.h>

#include "app/assembly.h"
#include "check_site.h"
#include "mail/mailbox_check.h"
#include "testing/fake_mail.h"

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::raw_mail;

class CheckTest : public ::testing::Test {
 protected:
  // mail_ binds to a member of site_, so site_ must stay declared above mail_; members are built
  // in declaration order.
  CheckTest() : mail_(site_.env.fake_mail) {
    // These slots point the environment at the fake mail and the scripted runner that the check
    // then uses.
    site_.env.mail_slot = &mail_;
    site_.env.runner_slot = &site_.env.scripted_runner;
    site_.server.installation.accounts = testing::check_accounts();
    site_.server.store.general.BADEMAILSTO = "bad@council.example";
  }

  std::vector<std::string> inbox_subjects() {
    std::vector<std::string> out;
    for (const auto& m : mail_.store.folder("INBOX")) out.push_back(mb::Message::parse(m.raw)->subject());
    return out;
  }

  testing::CheckSite site_;
  testing::FakeMail& mail_;
};

TEST_F(CheckTest, SubmissionsCheckLeavesEveryMailButTheUnknown) {
  mail_.store.deliver(raw_mail("{AB12} plans", {"{AB12}.CSV", "{AB12}.INV", "plan.pdf"}));
  mail_.store.deliver(raw_mail("{PP7} portal", {"PLANNING.XML", "FULLPLANNINGPROPOSAL.CAB"}));
  mail_.store.deliver(raw_mail("{AB12}", {}));
  mail_.store.deliver(raw_mail("Re: {AB12} question", {"photo.jpg"}, "please look"));
  // The handlers come from the real program wiring, so the mail goes through the intake rather
  // than a stub.
  subCheckMailBox(site_.server, "Submission", app::mail_handlers(site_.server));
  // Only the reply with a photo and a body leaves the inbox. The bare "{AB12}" mail with no
  // attachments stays, as do the two submissions.
  EXPECT_EQ(inbox_subjects(), (std::vector<std::string>{"{AB12} plans", "{PP7} portal", "{AB12}"}));
  EXPECT_TRUE(site_.logged("Starting New mail - Querying Recipient"));  // the intake took them
  EXPECT_TRUE(site_.logged("Starting New mail - Querying Application Email"));
  EXPECT_FALSE(site_.logged("SUBACTIONTRACKING")) << "a submissions check leaves tracking requests alone";
  // The check sends exactly one message during this run.
  EXPECT_EQ(mail_.transport.sent().size(), 1u);
}

}  // namespace
}  // namespace vexra::mail
