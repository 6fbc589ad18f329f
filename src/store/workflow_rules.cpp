#include "store/workflow_rules.h"

#include <cctype>
#include <cstdlib>

#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;

namespace db = platform::db;

namespace {

constexpr size_t kMaxRules = 32768;

// The number a text begins with (leading blanks skipped, optional sign and fraction); 0 when
// it begins with none.
double leading_number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, digits = true;
  }
  if (!digits) return 0.0;
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

}  // namespace

void LoadAllWorkflowRules(Server& server) {
  constexpr const char* where = "LoadAllWorkflowRules";
  core::log_line(server, "Loading Workflow Rules");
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

bool rule_matches(const WorkflowRuleRecord& rule, const std::string& submission_value) {
  std::string op = ascii_upper(rule.Operator);
  std::string mine = ascii_upper(submission_value);
  std::string theirs = ascii_upper(rule.Value);
  if (op == "EQUALS") return mine == theirs;
  if (op == "CONTAINS") return !mine.empty() && theirs.find(mine) != std::string::npos;
  if (op == "=") return leading_number(mine) == leading_number(theirs);
  if (op == ">") return leading_number(mine) > leading_number(theirs);
  if (op == "<") return leading_number(mine) < leading_number(theirs);
  return false;
}

std::string submission_value(const std::vector<SubFieldRecord>& map, const std::string& app_field) {
  std::string value;
  for (const auto& f : map) {
    if (ascii_iequals(f.AppField, app_field)) value = f.Value;
  }
  return value;
}

std::string CalculateProject(Server& server, const std::vector<WorkflowRuleRecord>& rules,
                             const std::vector<SubFieldRecord>& map,
                             const std::function<bool(const std::string&)>& project_known) {
  std::string project;
  for (const auto& rule : rules) {
    if (ascii_iequals(rule.FieldFrom, "SUB") && rule_matches(rule, submission_value(map, rule.FieldName))) {
      project = rule.Project;
    }
    if (project.empty()) continue;
    if (project_known(project)) return project;
    core::log_line(server, "Unknown project " + project + " resetting to default");
    project.clear();
  }
  return project;
}

}  // namespace vexra::store
