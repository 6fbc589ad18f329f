/*
 * Checks the exact HTML of the tracking table: the heading row and entry rows, the cell text for
 * each supported field, the "..." fallback, escaping of headings and values, and a table with no
 * entries.
 */
#include "mail/tracking_table.h"

#include <gtest/gtest.h>

namespace vexra::mail {
namespace {

using Columns = std::vector<store::TrackingColumnRecord>;

TEST(TrackingTable, HeadingRowThenOneRowPerEntry) {
  Columns cols{{0, "State", "STATENAME", 60}, {1, "Signed", "STATEDATE", 40}};
  WorkflowStateEntry e;
  e.StateName = "Validation";
  // This database-style date comes out day-first as 05/03/2006.
  e.SignDate = "2006-03-05 14:07:00";
  EXPECT_EQ(CreateTrackingTableText(cols, {e}),
            "<table border='1' width='100%'>\r\n<tr> "
            "<td WIDTH='60%'><strong>State</strong></td> <td WIDTH='40%'><strong>Signed</strong></td> </tr> "
            "<tr> <td WIDTH='60%'>Validation</td><td WIDTH='40%'>05/03/2006</td></tr> </table> ");
}

TEST(TrackingTable, CellValues) {
  WorkflowStateEntry e{1, "Check", "ann", "05/03/2006 10:00", "", "Yes"};
  struct Case {
    std::string field;
    WorkflowStateEntry entry;
    std::string want;
  } cases[] = {
      {"stateby", e, "ann"},                                          // any case
      {"STATESTATUS", e, "Yes"},
      {"STATEDATE", e, "05/03/2006"},                                 // dd/mm/yyyy text kept
      {"STATECOMMENTS", e, "..."},                                    // empty value
      {"STATEDATE", {1, "x", "", "1900-01-01 00:00:00", "", ""}, "..."},  // the empty date
      {"STATEDATE", {1, "x", "", "", "", ""}, "..."},
      {"NOSUCHFIELD", e, "..."},                                      // no value carried over
      {"STATENAME", {1, "<b>&", "", "", "", ""}, "&lt;b&gt;&amp;"},   // people's text is escaped
  };
  for (const auto& c : cases) {
    // Each case builds a single column of width 10, so the expected cell is found by its exact
    // text followed by the row's closing tags.
    const std::string html = CreateTrackingTableText(Columns{{0, "H", c.field, 10}}, {c.entry});
    EXPECT_NE(html.find("<td WIDTH='10%'>" + c.want + "</td></tr>"), std::string::npos) << c.field << ": " << html;
  }
}

TEST(TrackingTable, HeadingsAreEscapedAndNoEntriesGiveTheHeadingAlone) {
  // A negative width is printed unchanged. With no entries only the heading row is emitted, which
  // is why two blanks come before </table>.
  const std::string html = CreateTrackingTableText(Columns{{0, "A&B <i>", "STATENAME", -5}}, {});
  EXPECT_EQ(html,
            "<table border='1' width='100%'>\r\n<tr> <td WIDTH='-5%'><strong>A&amp;B &lt;i&gt;</strong></td> "
            "</tr>  </table> ");
}

}  // namespace
}  // namespace vexra::mail
