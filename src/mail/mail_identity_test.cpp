#include "mail/mail_identity.h"

#include <gtest/gtest.h>

namespace vexra::mail {
namespace {

TEST(ReplaceText, EveryOccurrenceWithoutRegardToCase) {
  struct Case {
    std::string text, find, replacement, want;
  };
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

}  // namespace
}  // namespace vexra::mail
