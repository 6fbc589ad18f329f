/*
 * Exercises the parts-list modes, archiving and deleting a list, saving a part with its defaults
 * and group, archiving a part, and the history moves, all on the fixture's site. select reads a
 * whole table under a key with an optional SQL tail. list_row adds rows through the NEW mode, so
 * the tests start from rows written by the code under test.
 */
#include "docreg/parts.h"

#include <gtest/gtest.h>

#include <set>

#include "core/table_access.h"
#include "docreg/history.h"
#include "support/docreg_fixture.h"

namespace vexra::docreg {
namespace {

namespace db = platform::db;
using testing::DocregFixture;

class PartsTest : public ::testing::Test {
 protected:
  void SetUp() override { f_.make_site(); }

  db::Rows select(const std::string& key, const std::string& table, const std::string& tail = "") {
    auto t = core::OpenDBTable(f_.server, table, key);
    EXPECT_TRUE(t.ok());
    auto r = t->conn().query("SELECT * FROM " + t->quoted() + tail);
    // A failed query records a test failure and gives no rows, so the expectations that follow
    // fail instead of reading bad data.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : db::Rows{};
  }
  void list_row(const std::string& dwg, const std::string& sheet, const std::string& part, int qty,
                const std::string& label) {
    // ASSERT in a helper ends only the helper; the calling test goes on after a failure.
    ASSERT_TRUE(UpdatePartsList(f_.server, {part, qty, dwg, sheet, label}, "NEW").ok());
  }

  DocregFixture f_;
};

TEST_F(PartsTest, ListModesChangeOnlyWhatTheyName) {
  list_row("D1", "01", "P1", 3, "L1");
  list_row("D1", "01", "P2", 1, "L1");
  list_row("D1", "02", "P1", 7, "L1");

  // REPLACE matches label, number and sheet, so both sheet-01 rows qualify; the expected set shows
  // that only P1:3 became P9:9.
  ASSERT_TRUE(UpdatePartsList(f_.server, {"P9", 9, "D1", "01", "L1"}, "REPLACE").ok());
  // INC matches P2's row and sets its quantity to 5 rather than adding to it.
  ASSERT_TRUE(UpdatePartsList(f_.server, {"P2", 5, "D1", "01", "L1"}, "INC").ok());
  // Lower-case "new" is no mode, so PX is never added, as the expected set confirms.
  ASSERT_TRUE(UpdatePartsList(f_.server, {"PX", 1, "D1", "01", "L1"}, "new").ok());
  // REPLACE changed only the first row of the label; INC replaced P2's quantity.
  std::multiset<std::string> seen;
  for (const auto& r : select("PARTSDB", "PARTSLISTBL", " WHERE \"SHEETNO\" = '01'")) {
    seen.insert(r.text("PartNo") + ":" + std::to_string(r.integer("Quantity")));
  }
  EXPECT_EQ(seen, (std::multiset<std::string>{"P2:5", "P9:9"}));
  // The sheet-02 row keeps its quantity of 7.
  EXPECT_EQ(select("PARTSDB", "PARTSLISTBL", " WHERE \"SHEETNO\" = '02'")[0].integer("Quantity"), 7);

  // DEL matches on part, number and sheet, so the empty label does not matter; the removal is
  // confirmed in a box.
  ASSERT_TRUE(UpdatePartsList(f_.server, {"P2", 0, "D1", "01", ""}, "DEL").ok());
  ASSERT_FALSE(f_.host.boxes.empty());
  EXPECT_EQ(f_.host.boxes.back().text, "Part number P2\nRemoved from Partslist");
  // *DELETE* ignores the part and clears sheet 01, leaving only the sheet-02 row.
  ASSERT_TRUE(UpdatePartsList(f_.server, {"", 0, "D1", "01", ""}, "*DELETE*").ok());
  EXPECT_TRUE(select("PARTSDB", "PARTSLISTBL", " WHERE \"SHEETNO\" = '01'").empty());
  EXPECT_EQ(select("PARTSDB", "PARTSLISTBL").size(), 1u);
}

TEST_F(PartsTest, ArchivedListTakesTheSheetNumberInLabelOrder) {
  // Labels are B and then A on sheet 01, and the archived rows come out label A first.
  list_row("D1", "01", "P1", 1, "B");
  list_row("D1", "01", "P2", 2, "A");
  list_row("D1", "02", "P3", 3, "A");
  ASSERT_TRUE(ArchivePartsList(f_.server, "D1", "01").ok());
  auto archived = select("ARCHDB", "PARTSLISTBL");
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[0].text("Dwlabel"), "A");
  // The sheet "01" was archived as the number it starts with.
  EXPECT_EQ(archived[0].text("Sheetno"), "1");
  // Only the sheet-02 row stays in the parts database.
  EXPECT_EQ(select("PARTSDB", "PARTSLISTBL").size(), 1u);
  // DeletePartsList deletes by number alone, so the sheet-02 row goes too.
  ASSERT_TRUE(DeletePartsList(f_.server, "D1").ok());
  EXPECT_TRUE(select("PARTSDB", "PARTSLISTBL").empty());
}

TEST_F(PartsTest, SavedPartGetsDefaultsAndItsGroupAndArchives) {
  PartRecord p;
  // SupplierID and Material are never set and Colour is set to blanks, so all three must become
  // "N/S".
  PartRecord::set(p.PartNo, "D1");
  PartRecord::set(p.Desc, "Bracket");
  PartRecord::set(p.Group, "FIX");
  PartRecord::set(p.Colour, "   ");
  auto saved = SavePart(f_.server, p, "MAIN");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_TRUE(*saved);
  EXPECT_EQ(p.SupplierID.substr(0, 3), "N/S");
  EXPECT_EQ(p.Colour.substr(0, 3), "N/S");
  auto groups = select("PARTSDB", "GROUPTBL");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].text("GroupDesc"), "Auto created group");
  // The group was created with an empty prefix, which is stored as two blanks.
  EXPECT_EQ(groups[0].text("Gpfix"), "  ");

  // With no Desc the save returns false, and since the required fields are checked before
  // SaveGroup, no group is made for OTHER.
  PartRecord no_desc;
  PartRecord::set(no_desc.PartNo, "D2");
  PartRecord::set(no_desc.Group, "OTHER");
  EXPECT_FALSE(*SavePart(f_.server, no_desc, "MAIN"));
  EXPECT_EQ(select("PARTSDB", "GROUPTBL").size(), 1u);

  // Archiving D1 empties PARTS in the parts database and carries its description into the archive.
  auto moved = ArchivePart(f_.server, "D1");
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_TRUE(*moved);
  EXPECT_TRUE(select("PARTSDB", "PARTS").empty());
  ASSERT_EQ(select("ARCHDB", "PARTS").size(), 1u);
  EXPECT_EQ(select("ARCHDB", "PARTS")[0].text("DESC"), "Bracket");
}

TEST_F(PartsTest, HistoryMovesKeepOneArchiveRowPerKey) {
  // Two live rows with one revision-to end as one archive row: the first's revision-from,
  // the last's date.
  ASSERT_TRUE(AddHistoryItem(f_.server, "ARCH", {"D'1", "01", "X", "B", "old", "a", "r", ""}).ok());
  auto t = core::OpenDBTable(f_.server, "HISTORY", "KRVDB");
  ASSERT_TRUE(t.ok());
  // Two live rows are inserted directly with the same number, sheet and revision-to, dated d1 and
  // d2.
  for (const char* date : {"d1", "d2"}) {
    ASSERT_TRUE(t->conn()
                    .execute("INSERT INTO " + t->quoted() +
                                 " (\"DWGNO\", \"SHEETNO\", \"REVFROM\", \"REVTO\", \"REVDATE\") VALUES (?, ?, ?, ?, ?)",
                             {"D'1", "01", "A", "B", date})
                    .ok());
  }
  // One development-history row is placed in the archive and one in KRVDB, both on revision 1.
  // After DevHistArch the archive must hold a single row that keeps "kept", and KRVDB must hold
  // none.
  ASSERT_TRUE(AddDevHistoryItem(f_.server, "ARCH", {"D'1", "01", "1", "kept", "", "", ""}).ok());
  ASSERT_TRUE(AddDevHistoryItem(f_.server, "KRVDB", {"D'1", "01", "1", "live", "", "", ""}).ok());
  ASSERT_TRUE(HistArch(f_.server, "D'1", "01").ok());
  ASSERT_TRUE(DevHistArch(f_.server, "D'1", "01").ok());
  auto arch = select("ARCH", "HISTORY");
  ASSERT_EQ(arch.size(), 1u);
  EXPECT_EQ(arch[0].text("Revfrom"), "X");  // an existing archive row keeps its revision-from
  EXPECT_EQ(arch[0].text("revDate"), "d2");
  EXPECT_TRUE(select("KRVDB", "HISTORY").empty());
  auto dev = select("ARCH", "DEVHISTORY");
  ASSERT_EQ(dev.size(), 1u);
  EXPECT_EQ(dev[0].text("revDate"), "kept");
  EXPECT_TRUE(select("KRVDB", "DEVHISTORY").empty());
}

}  // namespace
}  // namespace vexra::docreg
