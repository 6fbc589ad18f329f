/*
 * Tests the fixed console tables and the view model. It checks node order and keys, which node
 * opens which view, how ViewState carries toolbar and banner from one opened view to the next, the
 * help text per caption, and the Actions menu's items and gates. The ViewState tests run their
 * steps in sequence on one object, so each expectation depends on the steps before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "console/menus.h"
#include "console/tree.h"
#include "console/view_state.h"

namespace vexra::console {
namespace {

// Walks the nodes in order, so a parent must already be in seen when its child arrives;
// insert().second is false on a duplicate key. Every view key must also be a node key.
TEST(ConsoleTree, NodesComeAfterTheirParentsWithUniqueKeys) {
  std::set<std::string> seen;
  for (const auto& n : tree_nodes()) {
    if (!n.parent.empty()) {
      EXPECT_TRUE(seen.count(n.parent)) << n.key << " before its parent " << n.parent;
    }
    EXPECT_TRUE(seen.insert(n.key).second) << n.key;
  }
  EXPECT_EQ(seen.size(), 25u);
  for (const auto& v : view_table()) EXPECT_TRUE(seen.count(v.key)) << v.key;
}

// Both nodes read "Submissions"; only their keys lead to different captions.
TEST(ConsoleTree, TwoSubmissionsNodesOpenDifferentViews) {
  std::vector<std::string> keys;
  for (const auto& n : tree_nodes()) {
    if (n.text == "Submissions") keys.push_back(n.key);
  }
  ASSERT_EQ(keys, (std::vector<std::string>{"SUBFIELDMAP", "SUBMISSIONREPORT"}));
  EXPECT_EQ(find_view(keys[0])->caption, "Submission Field Mappings");
  EXPECT_EQ(find_view(keys[1])->caption, "Submission Reports");
}

TEST(ConsoleTree, ManualTasksNodeKeepsItsText) {
  const auto& nodes = tree_nodes();
  auto it = std::find_if(nodes.begin(), nodes.end(), [](const TreeNode& n) { return n.key == "MANUALTASKS"; });
  ASSERT_NE(it, nodes.end());
  EXPECT_EQ(it->text, "Manual Taks");
}

// MANUALTASKS first leaves a toolbar with add disabled, so a refused open that touched the toolbar
// would show as a change. Lowercase "gensettings" checks that the lookup is case-sensitive.
TEST(ConsoleView, GroupNodesAndUnknownKeysChangeNothing) {
  ViewState v;
  ASSERT_TRUE(v.open("MANUALTASKS"));
  const Toolbar before = v.toolbar();
  for (const char* key : {"MAIL", "SETUPROOT", "LOGGINGROOT", "REPORTINGROOT", "gensettings", ""}) {
    EXPECT_FALSE(v.open(key)) << key;
    EXPECT_EQ(v.strViewCaption(), "Manual Task List");
    EXPECT_EQ(v.toolbar().add, before.add);
    EXPECT_EQ(v.toolbar().shown, before.shown);
  }
}

TEST(ConsoleView, ToolbarFollowsTheCaption) {
  struct Case {
    const char* key;
    bool shown, add, archive;
  };
  // Each step starts from the toolbar the step before left.
  const Case steps[] = {
      {"SUBMISSIONREPORT", true, true, true},
      {"GENSETTINGS", false, true, true},  // hidden, buttons as they were
      {"MANUALTASKS", true, false, false},
      {"ATTACHFIELDMAP", true, true, false},  // ADD enabled again after the task list
      {"SUBTEMPLATE", true, true, false},
      {"ERRORLOG", false, true, false},
  };
  ViewState v;
  EXPECT_FALSE(v.toolbar().shown);
  // Trace: MANUALTASKS clears add, then ATTACHFIELDMAP's mapping branch sets it again. GENSETTINGS
  // and ERRORLOG fall to the else branch, which only hides the bar and keeps add and archive from
  // the step before. bc_reg always moves with archive, and sub is never changed.
  for (const auto& c : steps) {
    ASSERT_TRUE(v.open(c.key)) << c.key;
    EXPECT_EQ(v.toolbar().shown, c.shown) << c.key;
    EXPECT_EQ(v.toolbar().add, c.add) << c.key;
    EXPECT_EQ(v.toolbar().archive, c.archive) << c.key;
    EXPECT_EQ(v.toolbar().bc_reg, c.archive) << c.key;
    EXPECT_TRUE(v.toolbar().sub) << c.key;
  }
}

// ERRORLOG, SUBRECLOG, WORKFLOWLOG and OUTTRACKMAILLOG are marked unchanged, so each keeps the
// banner of the view opened before it. SUBTEMPLATE puts "Templates" there instead of its caption.
TEST(ConsoleView, BannerTakesWhatEachViewPutsThere) {
  // Each step starts from the banner the step before left.
  const std::pair<const char*, const char*> steps[] = {
      {"ERRORLOG", kStartBanner},  // leaves the start-up title
      {"GENSETTINGS", "Vexra Server - General Settings"},
      {"SUBTEMPLATE", "Templates"},
      {"SUBRECLOG", "Templates"},
      {"WORKFLOWLOG", "Templates"},
      {"SUBMAILLOG", "Incoming Submission Log"},
      {"OUTTRACKMAILLOG", "Incoming Submission Log"},
      {"SUBMAILATTACHLOG", "Submissions Attachment Log"},
      {"MANUALTASKS", "Manual Task List"},
      {"SUBMISSIONREPORT", "Submission Reports"},
      {"INFOMAILSETTINGS", "Information Mail Settings"},
      {"WORKFLOWSETTINGS", "Workflow Assignment Rules"},
  };
  ViewState v;
  EXPECT_EQ(v.banner(), kStartBanner);
  for (const auto& [key, banner] : steps) {
    ASSERT_TRUE(v.open(key)) << key;
    EXPECT_EQ(v.banner(), banner) << key;
  }
  v.open("MAIL");  // a group node changes nothing
  EXPECT_EQ(v.banner(), "Workflow Assignment Rules");
}

// Only the exact caption "Submission Field Mappings" gets the mapping text; the attachment
// mappings view falls back to the version text. The version text is compared by prefix because it
// is built from VEXRA_VERSION.
TEST(ConsoleView, HelpTextIsTheMappingTextOnlyOnFieldMappings) {
  ViewState v;
  const std::string version = v.help();
  EXPECT_EQ(version.rfind(std::string("Vexra Server V ") + VEXRA_VERSION + "    With Planning Portal Integration\n", 0), 0u);
  v.open("SUBFIELDMAP");
  EXPECT_EQ(v.help().rfind("The Submission mapping table allows you", 0), 0u);
  v.open("ATTACHFIELDMAP");
  EXPECT_EQ(v.help(), version);
}

// Checks the Actions menu order, where empty captions are separators. An item is gated exactly
// when its caption contains "Check", and three item ids report a failed gate as an error.
// menu_item_text drops the & marker ("E&xit" gives "Exit"), and an empty id finds no item.
TEST(ConsoleMenus, ActionsItemsInOrderWithTheirGates) {
  const auto& actions = main_menus().at(0);
  EXPECT_EQ(actions.caption, "&Actions");
  std::vector<std::string> captions;
  for (const auto& i : actions.items) captions.push_back(i.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"MailBox Check", "Full Check", "Workflow Check", "Check Submissions",
                                                "Check Tracking Requests", "Manual Task Check", "",
                                                "Run Mail Spooler (Open Account)", "Run Mail Spooler (All Accounts)", "",
                                                "Clear All Manual Tasks"}));
  // The failed gate is an error line for these three only.
  std::set<std::string> as_error;
  for (const auto& i : actions.items) {
    if (i.gate_failure_is_error) as_error.insert(i.id);
    EXPECT_EQ(i.gated, i.caption.find("Check") != std::string::npos) << i.caption;
  }
  EXPECT_EQ(as_error, (std::set<std::string>{"mnuAtcionsCheck", "mnuActionsWorkflowCheck", "mnuActionsTaskCheck"}));
  EXPECT_EQ(find_menu_item("mnuOptionsExit")->caption, "E&xit");
  EXPECT_EQ(menu_item_text(*find_menu_item("mnuOptionsExit")), "Exit");
  EXPECT_EQ(menu_item_text(*find_menu_item("mnuActionsCheckSubMissions")), "Check Submissions");
  EXPECT_EQ(find_menu_item(""), nullptr);
}

}  // namespace
}  // namespace vexra::console
