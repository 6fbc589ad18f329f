// A document-register server with the core's and the register's tables, for its unit tests.
#pragma once

#include "core/tables.h"
#include "docreg/server.h"
#include "docreg/tables.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

inline void connect_docreg(docreg::Server& server) {
  core::register_tables(server.db.schema);
  docreg::register_tables(server.db.schema);
}

using DocregFixture = LayerFixture<docreg::Server, connect_docreg>;

}  // namespace vexra::testing
