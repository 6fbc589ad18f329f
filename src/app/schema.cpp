#include "app/schema.h"

#include "core/tables.h"
#include "docreg/tables.h"
#include "store/tables.h"
#include "tasks/tables.h"

namespace vexra::app {

void register_tables(platform::db::SchemaRegistry& schema) {
  // Core declares the databases; the server database's document defaults mirror the
  // register's columns, so docreg comes before store.
  core::register_tables(schema);
  docreg::register_tables(schema);
  store::register_tables(schema);
  tasks::register_tables(schema);
}

const platform::db::SchemaRegistry& system_schema() {
  static const platform::db::SchemaRegistry schema = [] {
    platform::db::SchemaRegistry s;
    register_tables(s);
    return s;
  }();
  return schema;
}

}  // namespace vexra::app
