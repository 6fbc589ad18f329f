#include "console/calls.h"

#include "console/list_views.h"
#include "console/log_views.h"
#include "console/mailboxes_view.h"
#include "console/removal.h"
#include "console/report_view.h"
#include "console/settings_view.h"
#include "console/task_view.h"
#include "console/templates_view.h"

namespace vexra::console {

void register_all_calls(ApiTable& calls) {
  register_settings_calls(calls);
  register_mailboxes_calls(calls);
  register_maps_calls(calls);
  register_rules_calls(calls);
  register_templates_calls(calls);
  register_logs_calls(calls);
  register_report_calls(calls);
  register_tasks_calls(calls);
  register_removal_calls(calls);
}

}  // namespace vexra::console
