// Server settings, maps, rules, templates and defaults held for the run.
#pragma once

namespace vexra::store {

struct StoreState {};

}  // namespace vexra::store
