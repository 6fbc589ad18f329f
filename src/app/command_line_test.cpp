#include "app/command_line.h"

#include <gtest/gtest.h>

namespace vexra::app {
namespace {

// Names come out in capitals for the option reader; values, blanks and order stay as written.
TEST(CommandLine, NamesInCapitalsValuesAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"   ", "   "},
      {"[start=checksubs] [End=auto]", "[START=checksubs] [END=auto]"},
      {"[DataSet=North Ward]\t[updateIdFrom= BC 1 ]", "[DATASET=North Ward]\t[UPDATEIDFROM= BC 1 ]"},
      {"[START=]", "[START=]"},
  };
  for (const auto& [given, read] : cases) {
    auto r = check_command_line(given);
    ASSERT_TRUE(r.ok()) << given << ": " << r.error().message;
    EXPECT_EQ(*r, read);
  }
  for (const char* bad : {"[START=A[END=AUTO]", "[=x]", "[START=CHECKSUBS]]", "\xc4\xb1"}) {
    auto r = check_command_line(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().code, Errc::invalid_argument);
  }
}

}  // namespace
}  // namespace vexra::app
