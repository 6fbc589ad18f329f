/*
 * Checks that VEXRA_TRY passes the first failing Result through a Status function.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

namespace vexra {
namespace {

// Odd input fails; for example, 3 gives Errc::invalid_argument.
Result<int> half(int x) {
  if (x % 2) return Error(Errc::invalid_argument, "odd");
  return x / 2;
}

// 8 halves to 4 and then to 2. 6 halves to 3, the second half fails, VEXRA_TRY returns that error,
// and out is left unassigned.
Status quarter(int x, int& out) {
  auto h = half(x);
  VEXRA_TRY(h);
  auto q = half(*h);
  VEXRA_TRY(q);
  out = *q;
  return ok_status();
}

TEST(Result, CarriesValueOrError) {
  int out = 0;
  EXPECT_TRUE(quarter(8, out).ok());
  EXPECT_EQ(out, 2);
  auto s = quarter(6, out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, Errc::invalid_argument);
  EXPECT_EQ(half(3).value_or(-1), -1);
}

}  // namespace
}  // namespace vexra
