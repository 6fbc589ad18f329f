// Workflow-assignment rules (WORKFLOWRULES) and their evaluation for one submission.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/field_maps.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct WorkflowRuleRecord {
  int Index = 0;  // equals the position in WorkflowRules
  std::string FieldFrom;
  std::string FieldName;
  std::string Operator;
  std::string Value;
  std::string Project;
};

// Loads server.store.WorkflowRules in ID order; an empty or unreadable table leaves one
// empty rule. Failures are logged ("LoadAllWorkflowRules:").
void LoadAllWorkflowRules(Server& server);

// Whether one rule matches the submission's value of its field:
//   EQUALS    the texts are equal (any case)
//   CONTAINS  the rule's value contains the submission's value (any case), so one rule can
//             list several values; an empty submission value never matches
//   = > <     the numbers the texts begin with (none: 0)
// Only rules of source SUB are tested; any other operator never matches.
bool rule_matches(const WorkflowRuleRecord& rule, const std::string& submission_value);

// The submission's value of an application field: the last map entry whose AppField equals
// the name (any case), or "".
std::string submission_value(const std::vector<SubFieldRecord>& map, const std::string& app_field);

// Walks the rules in order; the first matching rule whose project is known wins. An unknown
// project logs "Unknown project <p> resetting to default" and the walk goes on. "" when no
// rule places the submission (the caller then uses DEFAULTPROJECT).
std::string CalculateProject(Server& server, const std::vector<WorkflowRuleRecord>& rules,
                             const std::vector<SubFieldRecord>& map,
                             const std::function<bool(const std::string&)>& project_known);

}  // namespace vexra::store
