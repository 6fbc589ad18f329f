// The doubles keep the contracts of what they stand in for.
#include <gtest/gtest.h>

#include "testing/fake_mailbox.h"
#include "testing/scripted_runner.h"

namespace vexra::testing {
namespace {

using platform::mailbox::Account;
using platform::mailbox::OutgoingMessage;
using platform::proc::Command;

// Queued results are answered in order, and once the queue is empty runs succeed. Every command is
// recorded, including ones that fail.
TEST(ScriptedRunner, RecordsAndAnswersFromQueue) {
  ScriptedRunner runner;
  runner.results.push_back(Error(Errc::not_found, "no"));
  EXPECT_FALSE(runner.run(Command({"a"})).ok());
  EXPECT_TRUE(runner.run(Command({"b"})).ok());
  ASSERT_EQ(runner.commands.size(), 2u);
  EXPECT_EQ(runner.commands[1].argv.front(), "b");
}

// The sender address and display name come from the Account. A message to an invalid recipient
// fails and is not added to sent().
TEST(FakeTransport, FillsTheAccountSenderAndRecordsTheWireForm) {
  Account acc{"INFO", "", "", "", "info@council.example", "Council Info", true};
  FakeTransport t(acc);
  ASSERT_TRUE(t.send(OutgoingMessage().to("a@b.example").subject("s").text("t")).ok());
  ASSERT_EQ(t.sent().size(), 1u);
  EXPECT_EQ(t.sent()[0].from, "info@council.example");
  EXPECT_NE(t.sent()[0].data.find("Council Info"), std::string::npos);
  EXPECT_FALSE(t.send(OutgoingMessage().to("not an address")).ok());
  EXPECT_EQ(t.sent().size(), 1u);
}

}  // namespace
}  // namespace vexra::testing
