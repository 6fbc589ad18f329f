// The whole program's server on a scratch installation folder, for the integration tests:
// every subsystem's tables and the links between the layers.
#pragma once

#include "app/assembly.h"
#include "app/server.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

using ServerFixture = LayerFixture<app::Server, app::connect_subsystems>;

}  // namespace vexra::testing
