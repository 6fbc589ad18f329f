/*
 * Checks LimitKeyLength against a table of cases: each key is passed through the function and
 * compared with the expected key, where zero means the key was swallowed.
 */
#include "docreg/key_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace vexra::docreg {
namespace {

TEST(LimitKeyLength, SwallowsKeysOfAFullBoxButBackspace) {
  struct Case {
    int key;
    std::string text;
    int max, want;
  } cases[] = {
      {'a', "abcd", 4, 0},
      {8, "abcd", 4, 8},
      {'a', "abc", 4, 'a'},
      {'a', "\xC3\xA9\xC3\xA9\xC3\xA9", 4, 'a'},  // characters, not bytes
      {'a', "abcde", 4, 0},                       // already over the limit
      {'a', "", 0, 0},
      {'a', std::string(199, 'x'), 199, 0},
  };
  // The key is copied first because the function changes it in place; a failure prints the text's
  // byte size against the limit.
  for (const auto& c : cases) {
    int key = c.key;
    LimitKeyLength(key, c.text, c.max);
    EXPECT_EQ(key, c.want) << c.text.size() << " of " << c.max;
  }
}

}  // namespace
}  // namespace vexra::docreg
