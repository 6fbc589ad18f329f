/*
 * Placeholder services: fnManagerLogin logs an error line naming itself and returns false, while
 * the three init stubs do nothing at all.
 */
#include "app/pending.h"

#include <filesystem>

#include "core/boxes.h"
#include "app/server.h"

namespace vexra::app {

namespace {
void not_built(Server& server, const char* name) {
  core::log_error_line(server, std::string(name) + ": service not built yet");
}
}  // namespace

bool fnManagerLogin(Server& server) {
  not_built(server, "fnManagerLogin");
  return false;
}
void subInitTree(Server&) {}
void subInitStatusGrid(Server&) {}
void subSetHelpText(Server&) {}

}  // namespace vexra::app
