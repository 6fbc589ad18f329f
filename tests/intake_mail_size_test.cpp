// A mail larger than the settings file's MaxMailSize is refused with an error line naming the
// limit and stays in the Inbox; the mails after it are handled. On a Maildir and on dovecot.
#include <gtest/gtest.h>

#include "app/assembly.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"

namespace vexra::intake {
namespace {

using testing::esubmission_raw;
using testing::Stack;

class MailSizeTest : public testing::RoadSite {
 protected:
  MailSizeTest() { extra_ini_ = "[mail]\nMaxMailSize = 1\n"; }
};

TEST_P(MailSizeTest, LargerMailIsRefusedAndStaysInTheInbox) {
  ASSERT_EQ(f_.server.installation.MaxMailSize, 1);
  auto big = testing::complete_parts("{s1}", "AB1 2CD", applicant_);
  big.push_back({"BULK.PDF", std::string(1200000, 'b')});
  deliver(esubmission_raw("{s1} Extension", big));
  deliver(esubmission_raw("{s2} Extension", testing::complete_parts("{s2}", "AB1 2CD", applicant_)));
  mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  EXPECT_EQ(count_in(kFailureFolder), 0u);
  ASSERT_EQ(count_in("INBOX"), 1u);
  EXPECT_NE(mails_in("INBOX")[0].find("{s1}"), std::string::npos);
  EXPECT_TRUE(logged("MORE THAN THE LARGEST MAIL ACCEPTED (1048576 BYTES)"));
  EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stacks, MailSizeTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Maildir_SQLite" : "IMAP_PostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
