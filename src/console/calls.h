// Every named call of the console's views, in one table.
#pragma once

#include "console/api.h"

namespace vexra::console {

void register_all_calls(ApiTable& table);

}  // namespace vexra::console
