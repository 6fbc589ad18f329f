/*
 * Tests option lookup against a table of command lines, including near misses that must read
 * empty. It also checks that an unclosed option reaches the daily log.
 */
#include "core/run_options.h"

#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

// A space around the key or a lower-case key reads as absent, the first of two equal options wins,
// and spaces inside the value are kept.
TEST(GetRunValue, ReadsOptionsAnywhereAndRefusesUnclosedOnes) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // nullptr: an error
  } cases[] = {
      {"[START=CHECKSUBS] [END=AUTO]", "START", "CHECKSUBS"},
      {"[START=CHECKSUBS] [END=AUTO]", "END", "AUTO"},
      {"x [END=auto]", "END", "auto"},
      {"", "START", ""},
      {"[START=]", "START", ""},
      {"[ START=CHECKSUBS]", "START", ""},
      {"[START = CHECKSUBS]", "START", ""},
      {"[start=CHECKSUBS]", "START", ""},
      {"[START=A] [START=B]", "START", "A"},
      {"[START= spaced ]", "START", " spaced "},
      {"[START=CHECKSUBS", "START", nullptr},
      {"[START=CHECKSUBS [END=AUTO]", "START", nullptr},
      {"[START=CHECKSUBS [END=AUTO]", "END", "AUTO"},
  };
  for (const auto& c : cases) {
    auto v = get_run_value(c.text, c.key);
    if (c.value == nullptr) {
      EXPECT_FALSE(v.ok()) << c.text;
    } else {
      ASSERT_TRUE(v.ok()) << c.text;
      EXPECT_EQ(*v, c.value) << c.text << " / " << c.key;
    }
  }
}

TEST(GetRunValue, UnclosedOptionIsLoggedAndReadsEmpty) {
  testing::CoreFixture f;
  f.write_local_config();
  // END is closed but START is not, so only the lookup of START fails.
  f.server.run.command_line = "[START=CHECKSUBS [END=AUTO]";
  EXPECT_EQ(GetRunValue(f.server, "START"), "");
  // The test expects the logged line upper-cased and prefixed with "ER:".
  EXPECT_NE(f.daily_log().find("ER:ERROR FINDING RUNVALUE [START=CHECKSUBS [END=AUTO]"), std::string::npos);
}

}  // namespace
}  // namespace vexra::core
