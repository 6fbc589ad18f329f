#include "intake/detail_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexra::intake {
namespace {

std::vector<store::SubFieldRecord> field_map(std::initializer_list<const char*> names) {
  std::vector<store::SubFieldRecord> map;
  for (const char* n : names) {
    store::SubFieldRecord r;
    r.FieldName = n;
    r.Value = "old";
    map.push_back(r);
  }
  return map;
}

TEST(SubSetSubValueByName, SetsEveryEntryOfTheNameCleaned) {
  struct Case {
    std::string name, value;
    std::vector<std::size_t> set;
    std::string stored;
  } cases[] = {
      {"AppName", "O'Brien, J", {0, 2}, "O Brien J"},  // any case, every entry of the name
      {"ns:Site", "a:b\r\nc", {1}, "a b \nc"},          // line feeds kept, the prefix is the name's
      {"Site", "x", {}, ""},                            // no entry without the prefix
      {"Other", "x", {}, ""},
      {"APPNAME", "", {0, 2}, ""},
  };
  for (const auto& c : cases) {
    auto map = field_map({"APPNAME", "NS:SITE", "appname", "appname "});  // names are untrimmed
    EXPECT_EQ(subSetSubValueByName(map, c.name, c.value), c.set) << c.name;
    for (std::size_t i = 0; i < map.size(); ++i) {
      const bool set = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
      EXPECT_EQ(map[i].Value, set ? c.stored : "old") << c.name << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace vexra::intake
