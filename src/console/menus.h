// The main window's menus as the page lists them. An item's id is what the page sends back to
// run it; the app says what each id does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexra::console {

struct MenuItem {
  std::string id;       // empty for a separator
  std::string caption;  // "&" marks the access key
  bool gated = false;   // runs behind the configuration check
  bool gate_failure_is_error = false;
};

struct Menu {
  std::string id;
  std::string caption;
  std::vector<MenuItem> items;
};

// "&Actions" then "&Options", items in menu order.
const std::vector<Menu>& main_menus();

// The item's caption as shown, without its access-key mark ("E&xit" -> "Exit").
std::string menu_item_text(const MenuItem& item);

// The item of that id in either menu, or null (separators have none).
const MenuItem* find_menu_item(std::string_view id);

}  // namespace vexra::console
