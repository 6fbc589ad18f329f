// The verbose list's "Save List": the rows the page shows, written to a file of the server
// folder, and the box that names it.
//
// Calls:
//   "verbose.save" {} -> {"path"}; a file that cannot be written is the call's error.
#pragma once

#include "console/api.h"

namespace vexra::console {

void register_verbose_calls(ApiTable& table);

}  // namespace vexra::console
