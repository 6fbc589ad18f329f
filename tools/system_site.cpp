#include "app/schema.h"
#include "site.h"

namespace vexra::tools {

Status check_no_installation(const SiteOptions& options) {
  return check_no_installation(options, app::system_schema());
}

Status create_site(const SiteOptions& options) { return create_site(options, app::system_schema()); }

}  // namespace vexra::tools
