// The mailbox check's scratch installation on the whole program.
#pragma once

#include "support/check_site.h"
#include "support/server_fixture.h"

namespace vexra::testing {

using CheckSite = CheckSiteOf<ServerFixture>;

}  // namespace vexra::testing
