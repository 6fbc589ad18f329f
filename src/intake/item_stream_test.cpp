#include "intake/item_stream.h"

#include <gtest/gtest.h>

namespace vexra::intake {
namespace {

TEST(ItemStream, SplitsOnCommasAndLineEndsAlike) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases{
      {"a,b\r\nc,d\n", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},                                // a blank line is one empty item
      {"a,,b", {"a", "", "b"}},
      {"  a  ,\tb", {"a", "b"}},                                  // blanks around unquoted items
      {"\"O'Brien, J\"  tail ,x", {"O'Brien, J", "x"}},          // after the closing quote: dropped
      {"\"two\r\nlines\",y", {"two\r\nlines", "y"}},
      {"\"unterminated, to the end", {"unterminated, to the end"}},
      {"a\rb", {"a", "b"}},
      {"", {}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_items(c.text), c.items) << c.text;
}

}  // namespace
}  // namespace vexra::intake
