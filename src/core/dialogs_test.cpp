/*
 * Checks AskQuestion's length limit, filtering and cancellation against scripted host answers, and
 * checks how the headless host turns a box into one log line with its default answer.
 */
#include "core/dialogs.h"

#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

// Each case gets a fresh fixture so scripted answers never carry over. With max_length 255, 254
// characters pass and 255 are refused. An empty script gives no answer, hence {-1}.
TEST(AskQuestion, FilterLengthAndCancel) {
  struct Case {
    std::vector<std::optional<std::string>> typed;
    bool filter;
    int max_length;
    std::string expected;
  } cases[] = {
      {{std::string(254, 'a')}, false, 255, std::string(254, 'a')},
      // OK with a too-long answer does nothing; the next acceptable answer counts.
      {{std::string(255, 'a'), std::string("short")}, false, 255, "short"},
      {{std::string(1000, 'a')}, false, 0, std::string(1000, 'a')},
      {{std::string("a,b'c;\"d")}, true, 0, "abcd"},
      {{std::string("a,b'c")}, false, 0, "a,b'c"},
      {{std::nullopt}, false, 0, "{-1}"},
      {{}, false, 0, "{-1}"},
  };
  for (const auto& c : cases) {
    testing::CoreFixture f;
    f.host.text_answers = c.typed;
    EXPECT_EQ(AskQuestion(f.server, "Query?", "Support", "", c.filter, c.max_length), c.expected);
  }
}

// Default button 2 on Retry/Cancel yields cancel. The CR LF pair becomes one space after the
// title. ask gives no value, which AskQuestion turns into {-1}.
TEST(HeadlessHost, BoxesBecomeErrorLinesWithTheirDefaultAnswer) {
  std::vector<std::string> lines;
  platform::ui::HeadlessHost host([&](const std::string& l) { lines.push_back(l); });
  platform::ui::Box box;
  box.text = "The file is in use\r\nClose application then select Retry !";
  box.title = "Vexra Server";
  box.buttons = platform::ui::Buttons::retry_cancel;
  box.default_button = 2;
  EXPECT_EQ(host.message_box(box), platform::ui::Answer::cancel);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Vexra Server: The file is in use Close application then select Retry !");
  EXPECT_FALSE(host.ask({}).has_value());
}

}  // namespace
}  // namespace vexra::core
