#include "docreg/record_fill.h"

#include <gtest/gtest.h>

#include "support/docreg_fixture.h"

namespace vexra::docreg {
namespace {

namespace db = platform::db;
using testing::DocregFixture;

std::vector<db::ColumnInfo> columns() {
  return {{"UI", db::ColType::autonumber, 0, false},
          {"TITLE", db::ColType::text, 5, false},
          {"NOTES", db::ColType::text, 50, false},
          {"REV", db::ColType::integer, 0, false},
          {"DATE", db::ColType::datetime, 0, false},
          {"STRANGE", db::ColType::text, 10, false}};
}

TEST(FillRecordFields, ValuesByColumnName) {
  DocregFixture f;
  f.write_local_config();
  docreg::DocumentRecord r;
  r.UI = 9;
  r.TITLE = "  Long title";
  r.NOTES = std::string("a\0b  ", 5);
  r.REV = 30000;
  auto values = FillRecordFields(f.server, columns(), r);
  ASSERT_TRUE(values.ok()) << values.error().message;
  ASSERT_EQ(values->size(), 4u);  // UI is numbered by the table; STRANGE has no field
  EXPECT_EQ((*values)[0].column, "TITLE");
  EXPECT_EQ((*values)[0].value, db::Value("Lon"));  // cut to 5, then trimmed
  EXPECT_EQ((*values)[1].value, db::Value("ab"));   // a NUL is dropped, not the whole text
  EXPECT_EQ((*values)[2].value, db::Value(30000));  // numbers are never cut
  EXPECT_EQ((*values)[3].value, db::Value(db::DateTime::empty_date()));

  std::string log = f.daily_log();
  EXPECT_NE(log.find("TITLE was cut to 5"), std::string::npos);
  // An unknown column is reported once per run, not on every save.
  ASSERT_TRUE(FillRecordFields(f.server, columns(), r).ok());
  log = f.daily_log();
  auto first = log.find("STRANGE IS NOT RECOGNISED");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("STRANGE IS NOT RECOGNISED", first + 1), std::string::npos);
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST(FillRecordFields, ATextInANumberColumnFailsNamingIt) {
  DocregFixture f;
  docreg::DocumentRecord r;
  r.TITLE = "abc";
  auto values = FillRecordFields(f.server, {{"TITLE", db::ColType::integer, 0, false}}, r);
  ASSERT_FALSE(values.ok());
  EXPECT_NE(values.error().message.find("'TITLE'"), std::string::npos);
}

}  // namespace
}  // namespace vexra::docreg
