// Document register state held for the run (current user, server settings, ...).
#pragma once

#include <string>
#include <vector>

#include "docreg/users.h"

namespace vexra::docreg {

struct DocRegState {
  CurrentUserRecord CurrentUser;  // filled by the manual-mode sign-in; empty in unattended runs
  std::string CurrentUserName;    // the document system's signed-in name; nothing here sets it
  std::vector<std::string> NameList;  // groups of the signed-in user; nothing here fills it
};

}  // namespace vexra::docreg
