// Registration of one planning application in the planning back office: the application of
// the requested type, read from a Planning Portal proposal file, is sent under the schema
// "LKPP<type>1_0" and the back office answers with its unique ID.
#pragma once

#include <filesystem>
#include <string>

namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

// The file's name is matched without regard to case when it is not there as given.
// The back office's unique ID for the application; "" when nothing was registered (no
// gateway, a proposal that cannot be read, no application of that type, a schema the
// gateway does not give, a refusal). Every outcome is logged.
std::string subPP_RegisterApp(Server& server, const std::filesystem::path& planning_file, const std::string& application);

}  // namespace vexra::tasks
