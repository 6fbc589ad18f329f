// The back-office registrations that the task list asks for. The gateway connection fills
// TasksState::registration at start-up; while it is empty the gateway counts as off and the
// SYNC and BC-SYNC tasks wait in the list.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace vexra::tasks {

struct Server;

class Registration {
 public:
  virtual ~Registration() = default;

  // Registers the planning application read from a Planning Portal file under the given
  // application name. The unique ID the back office gave it; "" when it was refused.
  virtual Result<std::string> register_planning(Server& server, const std::filesystem::path& planning_file,
                                                const std::string& application) = 0;

  // Registers the submission in the building-control system and stores what that changes.
  // The building-control reference; "" when the registration was refused.
  virtual Result<std::string> register_building_control(Server& server, const std::string& sub_id) = 0;
};

}  // namespace vexra::tasks
