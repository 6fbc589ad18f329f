// Document register state held for the run: the signed-in user of the document system, and
// what the register has already reported once.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "docreg/desktop_grid.h"
#include "docreg/users.h"

namespace vexra::docreg {

struct DocRegState {
  // The signed-in user: filled by the manual-mode sign-in; empty in unattended runs.
  CurrentUserRecord CurrentUser;
  // The document system's signed-in user name; nothing in this server signs in to it.
  std::string CurrentUserName;
  // Register columns the row writer has no field for, each logged once per run.
  std::set<std::string> unknown_columns_logged;

  // The document system's desktop list. Nothing in this server turns the list on, so the
  // archive never refreshes a row of it; the values stay as the document system keeps them.
  bool desktop_list_on = false;
  int desktop_list_kind = 0;
  DesktopGrid* desktop_grid = nullptr;
  std::vector<std::string> desktop_column_keys;
  bool refresh_app_icons = false;
  // The keys of the application pictures ("AppsIcons16"), in picture order.
  std::vector<std::string> app_icon_keys;

  // Called at the named steps of a document's deletion or archive ("archive:intent", ...):
  // tests stop the process there to see what the next start makes of it. Empty in a run.
  std::function<void(const std::string& step)> removal_step;
};

}  // namespace vexra::docreg
