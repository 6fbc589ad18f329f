#include "platform/mailbox/smtp_reply.h"

#include <gtest/gtest.h>

namespace vexra::platform::mailbox {
namespace {

TEST(SmtpReply, OnlyAWrongAddressIsRefusedForGood) {
  struct Case {
    const char* answer;
    bool for_good;
  } cases[] = {
      {"550 5.1.1 No such mailbox here", true},
      {"550-5.1.1 The email account that you tried to reach does not exist", true},
      {"550 5.1.2 Host unknown", true},
      {"553 5.1.3 Bad recipient address syntax", true},
      {"551 5.1.6 User has moved", true},
      {"556 5.1.10 Recipient address has null MX", true},
      {"550 No such user", true},
      {"551 User not local", true},
      {"553 Mailbox name not allowed", true},
      {"553", true},
      // The sending side's settings, a full mailbox, a policy: a later try may go through.
      {"552 5.2.2 Mailbox full", false},
      {"552 Requested mail action aborted: exceeded storage allocation", false},
      {"554 5.7.1 Relay access denied", false},
      {"554 Transaction failed", false},
      {"550 5.7.1 Relaying denied", false},
      {"550 5.2.1 Mailbox disabled", false},
      {"550 5.1.0 Address rejected", false},
      {"550 5.1.7 Bad sender's mailbox address syntax", false},
      {"550 5.1.8 Bad sender's system address", false},
      {"550 5.1.11 Not one the list names", false},
      {"550 5.3.0 Other mail system problem", false},
      {"550 5.4.1 Recipient address rejected: Access denied", false},
      {"550 5.5.1 Command sequence error", false},
      {"550 4.1.1 Inconsistent, but temporary", false},
      {"451 4.3.0 Mailbox busy, try again later", false},
      {"450 4.1.1 Recipient address rejected: unverified", false},
      {"421 Service not available", false},
      {"250 OK", false},
      {"", false},
      {"5501 too long a code", false},
      {"55", false},
      {"abc 5.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(recipient_refused_for_good(c.answer), c.for_good) << c.answer;
}

}  // namespace
}  // namespace vexra::platform::mailbox
