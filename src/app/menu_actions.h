// What the main window's menu items do (the menus themselves are console/menus.h). Each runs
// on the work thread as a job.
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::app {

struct Server;

// Runs the item of that id; Errc::not_found for an id that is no item. Exit only marks the
// run as ending (the caller closes the window).
Status run_menu_item(Server& server, const std::string& id);

inline constexpr const char* kExitItem = "mnuOptionsExit";

}  // namespace vexra::app
