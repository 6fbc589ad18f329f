/*
 * Checks four things: archiving leaves the desktop list alone while it is off; the row text
 * follows the column keys in order; the picture search starts at the twentieth key; and the
 * viewer's display modes set their members, reporting each failure in a box while the rest are
 * still set.
 */
#include "docreg/desktop_rows.h"

#include <gtest/gtest.h>

#include "docreg/document_removal.h"
#include "support/docreg_fixture.h"

namespace vexra::docreg {
namespace {

using testing::DocregFixture;

TEST(DesktopRows, ArchivingNeverTouchesTheListWhileItIsOff) {
  DocregFixture f;
  f.make_site();
  DesktopGrid grid;
  // Only the heading row. Any row the archive loaded would be appended after it.
  grid.rows.resize(1);
  f.server.docreg.desktop_grid = &grid;
  // desktop_list_on keeps its false default, so ArchiveDocument never calls LoadDesktopRow.
  f.server.docreg.desktop_list_kind = 0;  // the switch stays off
  DocumentRecord r;
  r.DWGNO = "D1";
  r.SHEETNO = "01";
  r.DBSOURCE = "MAIN";
  ASSERT_TRUE(ArchiveDocument(f.server, r, true).ok());
  EXPECT_EQ(grid.rows.size(), 1u);
}

TEST(DesktopRows, RowCellsFollowTheColumnKeys) {
  DocregFixture f;
  f.make_site();
  f.server.docreg.app_icon_keys.assign(19, "");
  f.server.docreg.app_icon_keys.push_back("XLS");  // the twentieth picture: index 19
  DocumentRecord r;
  r.DWGNO = "D1";
  r.SHEETNO = "01";
  r.APP = "[INTERNAL]";
  r.EXT = ".XLS";
  r.DVUSER1 = "first";
  r.DVUSER10 = "tenth";
  DesktopGrid grid;
  std::string text;
  // TREE, NONE and SELECT give empty cells. APPSICON falls back from "[INTERNAL]" to the extension
  // "XLS", which is key 19.
  BuildDocGridRow(f.server, r, grid, text, {"TREE", "NONE", "SELECT", "APPSICON", "DVUSER10", "DVUSER1", "EXT"}, -1);
  // EXT keeps its dot and is only upper-cased. DVUSER10 and DVUSER1 come out in the order the keys
  // give them.
  EXPECT_EQ(text, "\t\t\t\t19\ttenth\tfirst\t.XLS\t");  // no documents under it: the first cell is empty
}

TEST(DesktopRows, IconIndexSearchesFromTheTwentiethPicture) {
  DocregFixture f;
  // Key 0 is also "PDF" but lies before the twentieth key, so the match must be key 20.
  f.server.docreg.app_icon_keys = {"PDF"};
  f.server.docreg.app_icon_keys.resize(21, "");
  f.server.docreg.app_icon_keys[20] = "PDF";
  std::string index = "keep";
  // The blanks are cleaned off before matching.
  FindIconIndex(f.server, " PDF ", index);
  EXPECT_EQ(index, "20");
  index = "keep";
  FindIconIndex(f.server, "DOC", index);
  EXPECT_EQ(index, "keep");
  // A blank key clears the index rather than leaving it unchanged.
  FindIconIndex(f.server, "  ", index);
  EXPECT_EQ(index, "");
}

TEST(ViewerMode, ViewTypesSetTheirPropertiesAndItems) {
  DocregFixture f;
  std::vector<std::pair<int, int>> props, items;
  Viewer v{[&](int m, int value) -> Status {
             props.emplace_back(m, value);
             return {};
           },
           [&](int i, int s) -> Result<long> {
             items.emplace_back(i, s);
             return 0L;
           },
           nullptr, nullptr};
  subSetRxViewType(f.server, 12, v);
  EXPECT_EQ(props, (std::vector<std::pair<int, int>>{{2, 1}, {5, 0}, {4, 0}, {3, 0}}));
  ASSERT_EQ(items.size(), 17u);
  // View type 12 sets item 0 to 16 once each, with items 5 to 10, 13 and 14 on.
  for (auto [i, s] : items) EXPECT_EQ(s, (i >= 5 && i <= 10) || i == 13 || i == 14 ? 1 : 0) << i;
  props.clear();
  items.clear();
  subSetRxViewType(f.server, 0, v);
  EXPECT_EQ(props.size(), 4u);
  EXPECT_TRUE(items.empty());
  props.clear();
  // Types with no case set nothing and show no box.
  for (int type : {7, 99}) subSetRxViewType(f.server, type, v);
  EXPECT_TRUE(props.empty());
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST(ViewerMode, AFailingMemberShowsItsBoxAndTheRestAreStillSet) {
  DocregFixture f;
  int props = 0, items = 0;
  Viewer v{[&](int m, int) -> Status {
             ++props;
             if (m == 5) return Error(Errc::unsupported, "member 5 refused");
             return {};
           },
           [&](int i, int) -> Result<long> {
             ++items;
             if (i == 7) return Error(Errc::unsupported, "item 7 refused");
             return 0L;
           },
           nullptr, nullptr};
  // View type 10 sets members 5, 4 and 3 in that order. Member 5 fails first, yet 4 and 3 are
  // still set, and all 17 items are tried even though item 7 fails.
  subSetRxViewType(f.server, 10, v);
  EXPECT_EQ(props, 3);
  EXPECT_EQ(items, 17);
  ASSERT_EQ(f.host.boxes.size(), 2u);
  // The boxes come in call order: the members before the items.
  EXPECT_EQ(f.host.boxes[0].text, "subSetRxViewType:member 5 refused");
  EXPECT_EQ(f.host.boxes[1].text, "subSetRxViewType:item 7 refused");
}

}  // namespace
}  // namespace vexra::docreg
