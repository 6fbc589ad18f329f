#include "core/error_text.h"

#include <gtest/gtest.h>

namespace vexra::core {
namespace {

TEST(ExtractQuotedValue, CutsTheNameAfterTheKey) {
  struct Case {
    std::string text, key, out;
  } cases[] = {
      {"Field NEWMAIN.TITLE' is too long", "NEWMAIN", "TITLE"},
      {"NEWMAIN.X'", "newmain", "X"},        // key at the very start, any case
      {"no key here'", "NEWMAIN", "here"},   // absent key: the cut starts at the key's length
      {"NEWMAIN.TITLE without quote", "NEWMAIN", ""},
      {"NEWMAIN.'", "NEWMAIN", ""},          // the apostrophe right after the separator
      {"NEWMAIN", "NEWMAIN", ""},            // nothing after the key
      {"", "", ""},
      {"a NEWMAIN.A' b NEWMAIN.B'", "NEWMAIN", "A"},  // the first occurrence counts
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractQuotedValue(c.text, c.key), c.out) << c.text;

  const std::string long_text = std::string(40000, 'x') + " NEWMAIN.COMMENT' is too long";
  EXPECT_EQ(ExtractQuotedValue(long_text, "NEWMAIN"), "COMMENT");
}

}  // namespace
}  // namespace vexra::core
