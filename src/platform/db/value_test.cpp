/*
 * Tests DateTime parsing and printing, Value's lenient readings, and Row field access by name. The
 * date cases pair a text with its expected DateTime, and a refused case checks only that ok() is
 * false.
 */
#include "platform/db/value.h"

#include <gtest/gtest.h>

#include "platform/db/row.h"

namespace vexra::platform::db {
namespace {

TEST(DateTimeParse, AcceptedAndRefusedForms) {
  struct Case {
    const char* text;
    bool ok;
    DateTime want;
  };
  const Case cases[] = {
      {"1900-01-01", true, DateTime{}},
      {"2024-02-29 23:59:59", true, {2024, 2, 29, 23, 59, 59}},
      {"2024-03-05T07:08", true, {2024, 3, 5, 7, 8, 0}},
      {"2024-03-05 07:08:09.987654", true, {2024, 3, 5, 7, 8, 9}},
      {"2024-03-05 07:08:09+01", true, {2024, 3, 5, 7, 8, 9}},
      {"2023-02-29", false, {}},
      {"2024-13-01", false, {}},
      {"05/03/2024", false, {}},
      {"2024-03-05 24:00:00", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    auto d = DateTime::parse(c.text);
    EXPECT_EQ(d.ok(), c.ok) << c.text;
    // The value is compared only when success was both expected and given, so a wrong ok() fails
    // only once.
    if (c.ok && d.ok()) {
      EXPECT_EQ(*d, c.want) << c.text;
    }
  }
  EXPECT_EQ(DateTime({2024, 3, 5, 7, 8, 9}).to_string(), "2024-03-05 07:08:09");
}

TEST(ValueReadings, NullsFlagsAndNumbersReadLeniently) {
  Value null;
  EXPECT_EQ(null.as_text(), "");
  EXPECT_EQ(null.as_int(), 0);
  EXPECT_FALSE(null.as_flag());
  EXPECT_FALSE(null.as_datetime().has_value());

  EXPECT_EQ(Value(true).as_int(), -1);
  EXPECT_EQ(Value(false).as_text(), "0");
  EXPECT_TRUE(Value(std::int64_t{-1}).as_flag());
  EXPECT_TRUE(Value("True").as_flag());
  EXPECT_FALSE(Value("0").as_flag());

  EXPECT_EQ(Value(" 42 ").as_int(), 42);
  // "2.6" is not a whole integer, so it is read as a double and rounded to 3.
  EXPECT_EQ(Value("2.6").as_int(), 3);
  EXPECT_EQ(Value("abc").as_int(), 0);
  EXPECT_EQ(Value(1e300).as_int(), 0);  // out of range reads as nothing, not UB
  EXPECT_DOUBLE_EQ(Value("0.1").as_double(), 0.1);
}

TEST(RowFields, ByNameIgnoringCaseAndMissingColumnTyped) {
  auto cols = std::make_shared<const ColumnSet>(std::vector<std::string>{"SubID", "DATE", "FLAG"});
  Row r(cols, {Value("S1"), Value(DateTime{}), Value()});
  EXPECT_EQ(r.text("subid"), "S1");
  EXPECT_TRUE(r.datetime("Date")->is_empty_date());
  EXPECT_TRUE(r.is_null("flag"));
  // text() on an unknown column gives "", while get() below gives a missing_column error.
  EXPECT_EQ(r.text("nothere"), "");
  auto missing = r.get("NOTHERE");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::missing_column);
}

}  // namespace
}  // namespace vexra::platform::db
