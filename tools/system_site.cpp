/*
 * Binds the schema-less forms of check_no_installation and create_site to the system's full
 * schema, passing the connection and record on unchanged.
 */
#include "app/schema.h"
#include "site.h"

namespace vexra::tools {

Status check_no_installation(const SiteOptions& options, platform::db::Connection* pg) {
  return check_no_installation(options, app::system_schema(), pg);
}

Status create_site(const SiteOptions& options) { return create_site(options, app::system_schema()); }

Status create_site(const SiteOptions& options, MadeRecord& made, platform::db::Connection* pg) {
  return create_site(options, app::system_schema(), made, pg);
}

}  // namespace vexra::tools
