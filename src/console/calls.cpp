/*
 * Gathers every view's calls into one ApiTable and turns a failed call into what the page shows.
 * run_page_call runs a handler; on failure, operator_message may replace a database or file
 * message with a fixed sentence pointing to the daily log. When the text was replaced, the
 * original is logged under the call's name. carries_statement marks a message as not meant for the
 * operator by finding a bracketed SQL statement in it. call_job_name maps a call's prefix to the
 * name of the views it serves.
 */
#include "console/calls.h"

#include <array>
#include <utility>

#include "console/list_views.h"
#include "console/log_views.h"
#include "console/mailboxes_view.h"
#include "console/removal.h"
#include "console/report_view.h"
#include "console/settings_view.h"
#include "console/task_view.h"
#include "console/templates_view.h"
#include "console/verbose_view.h"
#include "core/status_log.h"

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
  register_verbose_calls(calls);
}

std::string call_job_name(std::string_view call) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 10> kViews = {{
      {"settings", "General Settings"},
      {"mailboxes", "Mail Settings"},
      {"maps", "Mappings"},
      {"rules", "Workflow Assignment Rules"},
      {"templates", "Templates"},
      {"logs", "Logging"},
      {"report", "Submission Reports"},
      {"tasks", "Manual Task List"},
      {"removal", "Submission Removal"},
      {"verbose", "Vexra Verbose Activity"},
  }};
  // The prefix is everything before the first '.'. With no dot, find gives npos and substr takes
  // the whole name, so "odd" is compared whole and, unmatched, comes back unchanged.
  const std::string_view prefix = call.substr(0, call.find('.'));
  for (const auto& [name, shown] : kViews) {
    if (name == prefix) return shown;
  }
  return std::string(call);
}

namespace {

// Whether the text carries a statement, as the database layer appends it: " [SELECT ...]".
bool carries_statement(std::string_view text) {
  // A plain substring search: any message holding, say, "[SELECT " anywhere counts as carrying a
  // statement.
  static constexpr std::string_view kVerbs[] = {"[SELECT ", "[UPDATE ", "[INSERT ", "[DELETE ", "[CREATE ",
                                                "[ALTER ",  "[BEGIN",   "[COMMIT",  "[WITH ",   "[DROP "};
  for (std::string_view verb : kVerbs) {
    if (text.find(verb) != std::string_view::npos) return true;
  }
  return false;
}

constexpr const char* kSeeLog = " The daily log has the details.";

}  // namespace

std::string operator_message(const Error& e) {
  // connection_lost, io, database and internal always get a fixed sentence. The other codes keep
  // their own text unless it carries a statement, so "Vexra Server is busy: Check Submissions is
  // running" stands as it is.
  switch (e.code) {
    case Errc::connection_lost:
      return std::string("The database cannot be reached: check that it is running, then try again.") + kSeeLog;
    case Errc::busy:
      if (!carries_statement(e.message)) return e.message;
      return std::string("The database is locked by another program: try again in a moment.") + kSeeLog;
    case Errc::io:
      return std::string("A file or database could not be read or written: the disk may be full or the folder read-only.") +
             kSeeLog;
    case Errc::missing_table:
    case Errc::missing_column:
      if (!carries_statement(e.message)) return e.message;
      return std::string("The server database lacks a table or column that this needs.") + kSeeLog;
    case Errc::value_too_long:
      if (!carries_statement(e.message)) return e.message;
      return std::string("A value is longer than its column in the database allows: nothing was stored.") + kSeeLog;
    case Errc::duplicate:
      if (!carries_statement(e.message)) return e.message;
      return std::string("An entry with the same key is stored already: nothing was stored.") + kSeeLog;
    case Errc::database:
    case Errc::internal:
      return std::string("The database refused this: nothing was changed.") + kSeeLog;
    default:
      if (!carries_statement(e.message)) return e.message;
      return std::string("Vexra Server could not do this.") + kSeeLog;
  }
}

Result<Json> run_page_call(Server& server, std::string_view call, const ApiHandler& handler, const Json& args) {
  auto result = handler(server, args);
  if (result.ok()) return result;
  const Error& e = result.error();
  std::string shown = operator_message(e);
  // The texts are compared rather than the codes, so only a replaced message is logged, as
  // "call:original", e.g. "settings.save:database is locked [UPDATE ...]".
  if (shown != e.message) core::log_error_line(server, std::string(call) + ":" + e.message, true);
  // The error code is kept; only its text is replaced.
  return Error(e.code, std::move(shown));
}

}  // namespace vexra::console
