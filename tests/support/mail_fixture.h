// A mail server with the core's, the register's and the server database's tables, for the
// mail code's unit tests. Its handlers stay unset: the intake is a layer above.
#pragma once

#include "core/tables.h"
#include "docreg/tables.h"
#include "mail/server.h"
#include "store/tables.h"
#include "support/layer_fixture.h"

namespace vexra::testing {

inline void connect_mail(mail::Server& server) {
  core::register_tables(server.db.schema);
  docreg::register_tables(server.db.schema);
  store::register_tables(server.db.schema);
}

using MailFixture = LayerFixture<mail::Server, connect_mail>;

}  // namespace vexra::testing
