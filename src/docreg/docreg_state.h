// Document register state held for the run: the server settings, the signed-in user of the
// document system, and what the register has already reported once.
#pragma once

#include <set>
#include <string>

#include "core/server_settings.h"

namespace vexra::docreg {

struct DocRegState {
  core::ServerSettingsRecord settings;
  // The document system's signed-in user name; nothing in this server signs in to it.
  std::string CurrentUserName;
  // Register columns the row writer has no field for, each logged once per run.
  std::set<std::string> unknown_columns_logged;
};

}  // namespace vexra::docreg
