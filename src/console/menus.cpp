/*
 * Holds the two fixed menus of the main window and looks items up by id. main_menus builds the
 * list once, and both helpers read from it.
 */
#include "console/menus.h"

namespace vexra::console {

const std::vector<Menu>& main_menus() {
  static const std::vector<Menu> menus = {
      {"mnuActions",
       "&Actions",
       {
           {"mnuActionMailBox", "MailBox Check", true, false},
           {"mnuAtcionsCheck", "Full Check", true, true},
           {"mnuActionsWorkflowCheck", "Workflow Check", true, true},
           {"mnuActionsCheckSubMissions", "Check Submissions", true, false},
           {"mnuActionsCheckTracingRequests", "Check Tracking Requests", true, false},
           {"mnuActionsTaskCheck", "Manual Task Check", true, true},
           {"", "", false, false},
           {"mnuActionSpoolOpen", "Run Mail Spooler (Open Account)", false, false},
           {"mnuActionSpoolAll", "Run Mail Spooler (All Accounts)", false, false},
           {"", "", false, false},
           {"mnuActionsClearTasks", "Clear All Manual Tasks", false, false},
       }},
      {"mnuOptionsHeader",
       "&Options",
       {
           {"mnuoptionsEmailSupport", "Email Support", false, false},
           {"mnuOptionsViewVerbose", "View Verbose", false, false},
           {"mnuOptionsConfigCheck", "Config Check", false, false},
           {"", "", false, false},
           {"mnuOptionsExit", "E&xit", false, false},
       }},
  };
  return menus;
}

// Every '&' is dropped, so a doubled "&&" also leaves nothing behind.
std::string menu_item_text(const MenuItem& item) {
  std::string text;
  for (char c : item.caption) {
    if (c != '&') text += c;
  }
  return text;
}

const MenuItem* find_menu_item(std::string_view id) {
  // Separators have an empty id, so an empty id returns null at once instead of matching the first
  // separator. The pointer returned points into the static list and stays valid.
  if (id.empty()) return nullptr;
  for (const auto& menu : main_menus()) {
    for (const auto& item : menu.items) {
      if (item.id == id) return &item;
    }
  }
  return nullptr;
}

}  // namespace vexra::console
