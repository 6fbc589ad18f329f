/*
 * Fills server.store.WorkflowRules from WORKFLOWRULES in ID order, one record per row, each field
 * read through FieldReader. The list starts as one empty rule, which stays when the table cannot
 * be opened or queried or has no rows. Rows replace that placeholder only once at least one row
 * has come back.
 */
#include "store/workflow_rules.h"

#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

// A cap on the rules loaded: when 32768 rules are already held, the next row logs a value_too_long
// failure and the load stops. The rules read so far are kept.
constexpr size_t kMaxRules = 32768;

}  // namespace

void LoadAllWorkflowRules(Server& server) {
  constexpr const char* where = "LoadAllWorkflowRules";
  auto& rules = server.store.WorkflowRules;
  rules.assign(1, WorkflowRuleRecord{});
  auto t = open_vexra_table(server, "WORKFLOWRULES");
  if (!t.ok()) return core::log_failure(server, where, t.error());
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + db::quote_ident("ID"));
  if (!rows.ok()) return core::log_failure(server, where, rows.error());
  if (rows->empty()) return;
  rules.clear();
  for (const db::Row& row : *rows) {
    if (rules.size() == kMaxRules) {
      core::log_failure(server, where, Error(Errc::value_too_long, "'WORKFLOWRULES' has more than 32768 rows"));
      break;
    }
    WorkflowRuleRecord rule;
    rule.Index = static_cast<int>(rules.size());
    FieldReader r(server, row, where);
    r.text("FIELDFROM", rule.FieldFrom);
    r.text("FIELDNAME", rule.FieldName);
    r.text("OPERATOR", rule.Operator);
    r.text("VALUE", rule.Value);
    r.text("PROJECT", rule.Project);
    rules.push_back(std::move(rule));
  }
}

}  // namespace vexra::store
