#include "console/calls.h"

namespace vexra::console {

// Each view module adds its register function here.
void register_all_calls(ApiTable&) {}

}  // namespace vexra::console
