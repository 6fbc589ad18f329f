#include "tasks/gateway_registration.h"

#include "tasks/registration_bc.h"
#include "tasks/registration_pp.h"
#include "tasks/server.h"

namespace vexra::tasks {

Result<std::string> GatewayRegistration::register_planning(Server& server, const std::filesystem::path& planning_file,
                                                           const std::string& application) {
  return subPP_RegisterApp(server, planning_file, application);
}

Result<std::string> GatewayRegistration::register_building_control(Server& server, const std::string& sub_id) {
  // An ID given is a registration made, even when a record could not be updated (logged).
  BcRegistration done = subBC_RegisterApp(server, sub_id);
  return done.success ? done.bc_id : std::string();
}

}  // namespace vexra::tasks
