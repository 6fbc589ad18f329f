/*
 * Checks that the registry lookup answers only the default-profile value, and that it matches
 * names loosely.
 */
#include "core/registry.h"

#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

TEST(RegistryValue, OnlyTheDefaultProfileIsAnswered) {
  testing::CoreFixture f;
  // The second account is the only default, so "Info" is expected; the lower-case root and value
  // name show that case is ignored.
  f.server.installation.accounts = {{"Office", "", "", "", "", "", false}, {"Info", "", "", "", "", "", true}};
  EXPECT_EQ(std::get<std::string>(GetRegistryValue(f.server, "hkey_current_user", kProfilesKey, "defaultprofile")),
            "Info");
  std::string no_slash(kProfilesKey);
  // Drops the key's trailing backslash; the lookup must still match.
  no_slash.pop_back();
  EXPECT_EQ(std::get<std::string>(GetRegistryValue(f.server, kHkeyCurrentUser, no_slash, "DefaultProfile")), "Info");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(GetRegistryValue(f.server, kHkeyCurrentUser, kProfilesKey, "Other")));
  // With no default account left, even the matching request gets none.
  f.server.installation.accounts[1].is_default = false;
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(GetRegistryValue(f.server, kHkeyCurrentUser, kProfilesKey, "DefaultProfile")));
}

}  // namespace
}  // namespace vexra::core
