/*
 * Checks zero_pad against a table of values and widths: padding, a minus sign counted in the
 * width, numbers longer than the width, width zero and the most negative long long.
 */
#include "platform/text/zero_pad.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexra::platform::text {
namespace {

TEST(ZeroPad, PadsToTheWidthWithTheSignInIt) {
  struct Case {
    long long value;
    std::size_t width;
    const char* text;
  } cases[] = {
      {5, 2, "05"},     {0, 2, "00"},   {7, 4, "0007"}, {123, 2, "123"},  // never cut
      {-5, 2, "-5"},    {-5, 3, "-05"}, {-123, 2, "-123"}, {42, 0, "42"},
      {std::numeric_limits<long long>::min(), 2, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(zero_pad(c.value, c.width), c.text) << c.value << " at " << c.width;
}

}  // namespace
}  // namespace vexra::platform::text
