/*
 * Table-driven tests pin the edge cases of the text routines: which characters CleanStr trims,
 * when a list splits or stays whole, how the list append counts length and finds duplicates, how
 * triple lists fill parallel arrays at each start, how markers are found, and which key codes are
 * swallowed. The append tests use a scripted host and check the boxes it was asked to show.
 */
#include "core/text_routines.h"

#include <gtest/gtest.h>

#include "testing/scripted_host.h"

namespace vexra::core {
namespace {

using Pieces = std::vector<std::string>;
using namespace std::string_literals;

TEST(CleanStr, TrimsSpacesOnlyAndRefusesNul) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  abc  ", "abc"},
      {"abc\t", "abc\t"},
      {"\tabc ", "\tabc"},
      {"ab\0cd"s, ""},
      {"  ab\0"s, ""},
      {"    ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanStr(c.in), c.out) << c.in;
}

TEST(SubSplitDelimited, SplitsOnlyWhenAPieceIsLongEnough) {
  struct Case {
    std::string text, delimiter;
    Pieces pieces;
  } cases[] = {
      {"ab;cd", ";", {"ab", "cd"}},
      {"ab;cd;", ";", {"ab", "cd"}},
      {"ab;;cd", ";", {"ab", "", "cd"}},
      {"a;b;c", ";", {"a;b;c"}},
      {"a;bcd", ";", {"a;bcd"}},
      {";abc", ";", {";abc"}},
      {"abc", ";", {"abc"}},
      {"", ";", {""}},
      {"abxcdXef", "x", {"ab", "cd", "ef"}},
      {"ab;cd", ";;", {"ab;cd"}},
      {"ab;cd", "", {"ab;cd"}},
      {"é§ab§c", "§", {"é", "ab", "c"}},  // é is one character: only 'ab' splits
  };
  for (const auto& c : cases) EXPECT_EQ(subSplitDelimited(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(SubSplitDelimited, HasNoSixteenBitLimit) {
  std::string big(40000, 'a');
  // 40000 is above 32767, the largest signed 16-bit value, and the whole text is 80001 bytes,
  // beyond any 16-bit length.
  auto pieces = subSplitDelimited(big + ";" + big, ";");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1].size(), 40000u);
}

TEST(SubAddToDelimitedList, AddsOnceAndWarnsWhenTooLong) {
  struct Case {
    std::string list, item;
    std::size_t max;
    std::string result;
    bool warned;
  } cases[] = {
      {"aa;b", "B", 0, "aa;b", false},
      {"aa;bb", "cc", 0, "aa;bb;cc", false},
      {"aa;bb", "", 0, "aa;bb", false},
      {"", "cc", 0, "cc", false},
      {"aaaa;bbb", "cc", 10, "aaaa;bbb", true},
      {"aaaa;bbb", "c", 10, "aaaa;bbb;c", false},
      {"", "cc", 2, "", true},
      {"a;b", "a", 0, "a;b;a", false},
  };
  for (const auto& c : cases) {
    // A fresh host per case means the box count is counted per case.
    testing::ScriptedHost host;
    std::string list = c.list;
    subAddToDelimitedList(host, list, c.item, ";", c.max);
    EXPECT_EQ(list, c.result) << c.list << " + " << c.item;
    ASSERT_EQ(host.boxes.size(), c.warned ? 1u : 0u) << c.list << " + " << c.item;
    if (c.warned) {
      EXPECT_EQ(host.boxes[0].text, "Addition will make entry too long");
      EXPECT_EQ(host.boxes[0].icon, platform::ui::Icon::exclamation);
      EXPECT_EQ(host.boxes[0].buttons, platform::ui::Buttons::ok);
    }
  }
}

TEST(SubAddToDelimitedList, WithoutALimitNeedsNoHost) {
  std::string list;
  // The empty item is skipped. 'name1' matches the single-piece list 'Name1' ignoring case, so it
  // is skipped too.
  for (const char* item : {"Name1", "", "name1", "Name2"}) subAddToDelimitedList(list, item, ";");
  EXPECT_EQ(list, "Name1;Name2");
  std::string long_list(40000, 'x');
  subAddToDelimitedList(long_list, "y", ";");
  // 40000 characters plus ';' plus 'y' gives 40002.
  EXPECT_EQ(long_list.size(), 40002u);
}

TEST(SplitTripleList, FillsParallelArrays) {
  Pieces a, b, c;
  // The fourth field of 'p,q,r,s' stays in c. Start 0 leaves one empty position at the end.
  ASSERT_TRUE(SplitTripleList("x,y,z;p,q,r,s", a, b, c, 0).ok());
  EXPECT_EQ(a, (Pieces{"x", "p", ""}));
  EXPECT_EQ(b, (Pieces{"y", "q", ""}));
  EXPECT_EQ(c, (Pieces{"z", "r,s", ""}));

  ASSERT_TRUE(SplitTripleList("1,2,3", a, b, c, 1).ok());
  EXPECT_EQ(a, (Pieces{"", "1"}));

  a = {"a0", "a1", "a2"};
  b = {"b0", "b1", "b2"};
  c = {"c0", "c1", "c2"};
  // Start 3 resizes to 3 + 2 = 5 and keeps the three existing positions.
  ASSERT_TRUE(SplitTripleList("x,y,z;p,q,r", a, b, c, 3).ok());
  EXPECT_EQ(a, (Pieces{"a0", "a1", "a2", "x", "p"}));
  EXPECT_EQ(c, (Pieces{"c0", "c1", "c2", "z", "r"}));

  // An empty list resets the arrays to one position whatever start is.
  ASSERT_TRUE(SplitTripleList("", a, b, c, 3).ok());
  EXPECT_EQ(a, Pieces{""});
  EXPECT_EQ(b, Pieces{""});
  EXPECT_EQ(c, Pieces{""});
}

TEST(SplitTripleList, ItemWithoutTwoCommasIsAnErrorAfterEarlierItems) {
  Pieces a, b, c;
  // The trailing ';' gives an empty item, 'p,q' has one comma, and 'nocomma' has none.
  for (const char* bad : {"x,y,z;", "x,y,z;p,q", "nocomma"}) {
    auto s = SplitTripleList(bad, a, b, c, 0);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.error().code, Errc::invalid_argument);
  }
  (void)SplitTripleList("x,y,z;p,q", a, b, c, 0);
  // The first item was stored before the second one failed.
  EXPECT_EQ(a[0], "x");
}

TEST(FnTextBetween, TakesTextBetweenMarkers) {
  struct Case {
    std::string text, result;
  } cases[] = {
      {"Re: {AB12} form", "AB12"}, {"{}", ""}, {"{}x", ""}, {"x{ab", ""},
      {"ab}", ""},                 {"{a}", "a"}, {"a{b}c}", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(fnTextBetween(c.text, '{', '}'), c.result) << c.text;
  // The markers are matched ignoring case, so 'X' and 'Y' find 'x' and 'y'.
  EXPECT_EQ(fnTextBetween("Ref xABCy", 'X', 'Y'), "ABC");
}

TEST(IsNameInList, ComparesInUpperCase) {
  EXPECT_TRUE(IsNameInList({"Alpha", "Beta"}, "BETA"));
  EXPECT_FALSE(IsNameInList({"Alpha", "Beta"}, "Gamma"));
  EXPECT_FALSE(IsNameInList({}, "Alpha"));
}

TEST(FilterKeyAscii, SwallowsSeparatorsAndQuotes) {
  for (int filtered : {44, 9, 10, 13, 34, 39, 59}) {
    int key = filtered;
    FilterKeyAscii(key);
    EXPECT_EQ(key, 0) << filtered;
  }
  // These are 'A', space, '.' and 0, none of which is in the filtered set.
  for (int passes : {65, 32, 46, 0}) {
    int key = passes;
    FilterKeyAscii(key);
    EXPECT_EQ(key, passes);
  }
}

}  // namespace
}  // namespace vexra::core
