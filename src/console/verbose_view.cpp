#include "console/verbose_view.h"

#include "console/server.h"
#include "core/status_log.h"

namespace vexra::console {

// Registers "verbose.save": it saves the list through core::save_verbose_list and answers the
// file's path, or passes its error on.
void register_verbose_calls(ApiTable& table) {
  table.add("verbose.save", [](Server& server, const Json&) -> Result<Json> {
    auto saved = core::save_verbose_list(server);
    if (!saved) return saved.error();
    return Json{{"path", saved->string()}};
  });
}

}  // namespace vexra::console
