/*
 * Tests two things: the case-blind replacement, through a table of find and replace cases, and the
 * registry lookup. The lookup must answer only the default profile name, which it takes from the
 * installation account marked as default; every other value and a site with no default account
 * must give no value.
 */
#include "docreg/mail_identity.h"

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace vexra::docreg {
namespace {

TEST(ReplaceText, EveryOccurrenceWithoutRegardToCase) {
  struct Case {
    std::string text, find, replacement, want;
  };
  // The cases cover mixed case, non-overlap ("aaa" with "aa" gives one "b" plus the leftover "a"),
  // a replacement that contains the find, an empty find, and a text with no match.
  const Case cases[] = {
      {"Ref [SUBID] and [subid].", "[SubId]", "SUB42", "Ref SUB42 and SUB42."},
      {"aaa", "aa", "b", "ba"},                     // left to right, no overlap
      {"[X]", "[x]", "[X][X]", "[X][X]"},           // the replacement is not searched again
      {"unchanged", "", "y", "unchanged"},          // nothing to find
      {"Caf\xC3\xA9 CAF\xC3\x89", "caf\xC3\xA9", "Tea", "Tea Tea"},
      {"no token", "[SUBID]", "x", "no token"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceText(text, c.find, c.replacement);
    EXPECT_EQ(text, c.want) << c.text;
  }
}

TEST(RegistryValue, OnlyTheDefaultProfileIsAnswered) {
  testing::ServerFixture f;
  // Only the second account is marked default, so "Info" is the expected profile.
  f.server.installation.accounts = {{"Office", "", "", "", "", "", false}, {"Info", "", "", "", "", "", true}};
  // The root and the value name are given in lower case and still match.
  EXPECT_EQ(std::get<std::string>(GetRegistryValue(f.server, "hkey_current_user", kProfilesKey, "defaultprofile")),
            "Info");
  // The subkey without its trailing backslash matches too.
  std::string no_slash(kProfilesKey);
  no_slash.pop_back();
  EXPECT_EQ(std::get<std::string>(GetRegistryValue(f.server, kHkeyCurrentUser, no_slash, "DefaultProfile")), "Info");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(GetRegistryValue(f.server, kHkeyCurrentUser, kProfilesKey, "Other")));
  // With no account marked default, even the profile value is absent.
  f.server.installation.accounts[1].is_default = false;
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(GetRegistryValue(f.server, kHkeyCurrentUser, kProfilesKey, "DefaultProfile")));
}

}  // namespace
}  // namespace vexra::docreg
