// The history writers on any database key, and the archive moves that use them, on both engines.
#include "docreg/history.h"

#include "docreg_site.h"

namespace vexra::docreg {
namespace {

// The shared register site fixture, run once for each engine.
class History : public testing::DocregSite {};

TEST_P(History, WritersKeepOneRowPerKeyInAnyDatabase) {
  // Each key starts from emptied tables, so earlier rows cannot count. The quote in D'1 is bound
  // as a parameter value.
  for (const std::string key : {"MAIN", "KRVDB", "ARCH", "archdb"}) {
    SCOPED_TRACE(key);
    exec(key, "HISTORY", "DELETE FROM {T}");
    exec(key, "DEVHISTORY", "DELETE FROM {T}");
    ASSERT_TRUE(AddHistoryItem(server(), key, {"D'1", "01", "A", "B", "d1", "ann", "first", "W1"}).ok());
    // Same revision-to B as the first write, so this updates that row. The next write adds a row
    // for C.
    ASSERT_TRUE(AddHistoryItem(server(), key, {"D'1", "01", "X", "B", "d2", "bob", "second", ""}).ok());
    ASSERT_TRUE(AddHistoryItem(server(), key, {"D'1", "01", "B", "C", "d3", "cy", "third", "W2"}).ok());
    // Ordered by revision-to, so h[0] is the row for B.
    auto h = rows(key, "HISTORY", "SELECT * FROM {T} ORDER BY \"REVTO\"");
    ASSERT_EQ(h.size(), 2u);
    // A found row gets the new date, by, reason and workflow id and keeps its revision-from.
    EXPECT_EQ(h[0].text("Revfrom"), "A");
    EXPECT_EQ(h[0].text("revDate"), "d2");
    EXPECT_EQ(h[0].text("Revby"), "bob");
    EXPECT_EQ(h[0].text("reason"), "second");
    // The empty workflow id of the second write replaced W1.
    EXPECT_EQ(h[0].text("WfId"), "");
    EXPECT_EQ(h[1].text("Revto"), "C");

    // Padded number, revision-from and by are stored trimmed.
    ASSERT_TRUE(AddDevHistoryItem(server(), key, {" D'1 ", "01", " 1", "kept", "10:00", "ann ", "why"}).ok());
    // The trimmed key matches the first row, so nothing is written.
    ASSERT_TRUE(AddDevHistoryItem(server(), key, {"D'1", "01", "1", "later", "11:00", "bob", "again"}).ok());
    // A padded key is looked up trimmed as well, so it adds no second row.
    ASSERT_TRUE(AddDevHistoryItem(server(), key, {" D'1 ", "01", " 1", "padded", "", "", ""}).ok());
    auto d = rows(key, "DEVHISTORY", "SELECT * FROM {T}");
    ASSERT_EQ(d.size(), 1u);  // an existing row is never changed
    EXPECT_EQ(d[0].text("Dwgno"), "D'1");
    EXPECT_EQ(d[0].text("Revfrom"), "1");
    EXPECT_EQ(d[0].text("revDate"), "kept");
    EXPECT_EQ(d[0].text("Revby"), "ann");
  }
  EXPECT_TRUE(f_.host.boxes.empty());
}

TEST_P(History, AFailedWriteIsShownAndReturned) {
  // Dropping the tables makes both archive writes fail.
  exec("ARCH", "HISTORY", "DROP TABLE {T}");
  exec("ARCH", "DEVHISTORY", "DROP TABLE {T}");
  EXPECT_FALSE(AddHistoryItem(server(), "ARCH", {"D1", "01", "A", "B", "", "", "", ""}).ok());
  EXPECT_FALSE(AddDevHistoryItem(server(), "ARCH", {"D1", "01", "1", "", "", "", ""}).ok());
  ASSERT_EQ(f_.host.boxes.size(), 2u);
  // rfind with start 0 checks that the text begins with the prefix.
  EXPECT_EQ(f_.host.boxes[0].text.rfind("AddHistoryItem\n", 0), 0u);
  EXPECT_EQ(f_.host.boxes[1].text.rfind("An error occured updating the development history\n", 0), 0u);
  for (const auto& box : f_.host.boxes) {
    EXPECT_EQ(box.title, "Docvane Error");
    EXPECT_EQ(box.icon, platform::ui::Icon::exclamation);
  }
}

TEST_P(History, AMoveWhoseArchiveWriteFailsKeepsTheLiveRows) {
  // One live row, with no archive table to receive it.
  insert("KRVDB", "HISTORY", {{"DWGNO", "D1"}, {"SHEETNO", "01"}, {"REVFROM", "A"}, {"REVTO", "B"}});
  exec("ARCH", "HISTORY", "DROP TABLE {T}");
  EXPECT_FALSE(HistArch(server(), "D1", "01").ok());
  // The failed move leaves the live row in place.
  EXPECT_EQ(rows("KRVDB", "HISTORY", "SELECT * FROM {T}").size(), 1u);
  // The writer's box, then the move's.
  ASSERT_EQ(f_.host.boxes.size(), 2u);
  EXPECT_EQ(f_.host.boxes[0].text.rfind("AddHistoryItem\n", 0), 0u);
  EXPECT_EQ(f_.host.boxes[1].text.rfind("HistArch:", 0), 0u);
}

// Instantiates the suite for each engine of the site.
DOCREG_ENGINES(History);

}  // namespace
}  // namespace vexra::docreg
