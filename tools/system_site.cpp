#include "app/schema.h"
#include "site.h"

namespace vexra::tools {

Status create_site(const SiteOptions& options) { return create_site(options, app::system_schema()); }

}  // namespace vexra::tools
