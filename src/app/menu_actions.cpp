/*
 * Maps a menu item id to its action on the Server. run_menu_item first checks the id against the
 * console's menu table and refuses unknown ones. It sends the Full Check to FullCheck, applies the
 * configuration gate to gated items, and then dispatches through run_item's chain of id
 * comparisons. The mailbox checks build their handlers from the Server on each call. Confirmations
 * and reports are boxes shown through the Server's host.
 */
#include "app/menu_actions.h"

#include "app/assembly.h"
#include "app/jobs.h"
#include "app/server.h"
#include "mail/config_check.h"
#include "console/menus.h"
#include "core/boxes.h"
#include "mail/mailbox_check.h"
#include "mail/spooler.h"
#include "mail/support_query.h"
#include "tasks/reminders.h"
#include "tasks/task_list.h"

namespace vexra::app {

namespace ui = platform::ui;

namespace {

void check_mailbox(Server& s, const std::string& mode) { mail::subCheckMailBox(s, mode, mail_handlers(s)); }

void clear_all_tasks(Server& s) {
  // Any answer other than yes leaves the tasks untouched.
  if (core::show_box(s.host, "Are you sure you wish to delete all tasks", ui::Icon::question, "", ui::Buttons::yes_no, 2) !=
      ui::Answer::yes) {
    return;
  }
  (void)tasks::DeleteTask(s, "", true);  // logged by DeleteTask
  // Shown whatever the delete did, since its status is discarded.
  core::show_box(s.host, "Attempt to delete all tasks complete", ui::Icon::information);
}

void config_check_report(Server& s) {
  std::string report;
  // fnConfigCheck fills report in place; it is shown whole in one box after the heading.
  mail::fnConfigCheck(s, false, report);
  core::show_box(s.host, "Config Check Report Complete\n" + report);
}

// The job of each item; the gated ones run behind the configuration check.
void run_item(Server& s, const std::string& id) {
  if (id == "mnuActionMailBox") return check_mailbox(s, "");
  if (id == "mnuActionsWorkflowCheck") return tasks::CHECKCHASING(s);
  if (id == "mnuActionsCheckSubMissions") return check_mailbox(s, "SUBMISSION");
  if (id == "mnuActionsCheckTracingRequests") return check_mailbox(s, "TRACKING");
  if (id == "mnuActionsTaskCheck") return tasks::PerformVexraTask(s, mail_handlers(s));
  if (id == "mnuActionSpoolOpen") return (void)mail::subRunSpooler(s, false);
  if (id == "mnuActionSpoolAll") return (void)mail::subRunSpooler(s, true);
  if (id == "mnuActionsClearTasks") return clear_all_tasks(s);
  if (id == "mnuoptionsEmailSupport") return (void)mail::SendSupportQuery(s);
  // Only sets the flag; nothing is shown here.
  if (id == "mnuOptionsViewVerbose") {
    s.run.blnVerboseShown = true;
    return;
  }
  if (id == "mnuOptionsConfigCheck") return config_check_report(s);
  // Exit only marks the run as closing. An id that is in the menu table but matches none of these
  // comparisons does nothing.
  if (id == kExitItem) s.run.blnClosingByCode = true;
}

}  // namespace

Status run_menu_item(Server& server, const std::string& id) {
  const console::MenuItem* item = console::find_menu_item(id);
  if (!item) return Error(Errc::not_found, "no menu item " + id);
  // The Full Check is the START job CHECKALL, gate included.
  if (id == "mnuAtcionsCheck") {
    // Its outcome is dropped, and the item's gated flag is not consulted; the gate inside
    // FullCheck is the only one applied.
    FullCheck(server);
    return {};
  }
  // A gate refusal returns an empty status, so the caller sees success; gate_failure_is_error is
  // passed to the gate as it stands.
  if (item->gated && !mail::config_gate(server, item->gate_failure_is_error)) return {};
  run_item(server, id);
  return {};
}

}  // namespace vexra::app
