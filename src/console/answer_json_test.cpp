/*
 * Checks that answer_json converts every text that is not UTF-8, in values, object keys and nested
 * arrays alike, while numbers, booleans and UTF-8 text pass through unchanged.
 */
#include "console/answer_json.h"

#include <gtest/gtest.h>

namespace vexra::console {
namespace {

// Texts off an old share, anywhere in an answer: read as windows-1252; the rest as it is.
TEST(AnswerJson, TextsThatAreNotUtf8AreSentAsTheyAreShown) {
  Json answer = {{"folder", "/srv/Fa\xE7" "ades"},
                 {"entries", Json::array({Json{{"name", "fa\xE7" "ade.htm"}, {"folder", false}},
                                          Json{{"name", "\xC3\x9C" "bersicht.htm"}, {"folder", false}}})},
                 {"cells", {{"na\xEF" "ve", 3}}},
                 {"verbose", Json::array({Json::array({"10:00", "Saved \x80 5"})})}};
  // Parsing the output back also proves that it is valid JSON.
  const Json sent = Json::parse(answer_json(answer));
  EXPECT_EQ(sent["folder"], "/srv/Fa\xC3\xA7" "ades");
  EXPECT_EQ(sent["entries"][0]["name"], "fa\xC3\xA7" "ade.htm");
  EXPECT_EQ(sent["entries"][1]["name"], "\xC3\x9C" "bersicht.htm");
  EXPECT_EQ(sent["entries"][1]["folder"], false);
  EXPECT_EQ(sent["cells"]["na\xC3\xAF" "ve"], 3);
  EXPECT_EQ(sent["verbose"][0][1], "Saved \xE2\x82\xAC 5");

  // An answer that is UTF-8 throughout must match dump() byte for byte, which is the path that
  // makes no copy.
  const Json plain = {{"ok", true}, {"result", {{"name", "\xC3\x9C" "bersicht.htm"}}}};
  EXPECT_EQ(answer_json(plain), plain.dump());
}

}  // namespace
}  // namespace vexra::console
