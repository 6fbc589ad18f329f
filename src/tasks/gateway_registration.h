// The registrations of the task list, made through the back-office gateway.
#pragma once

#include "tasks/registration.h"

namespace vexra::tasks {

class GatewayRegistration : public Registration {
 public:
  Result<std::string> register_planning(Server& server, const std::filesystem::path& planning_file,
                                        const std::string& application) override;
  Result<std::string> register_building_control(Server& server, const std::string& sub_id) override;
};

}  // namespace vexra::tasks
