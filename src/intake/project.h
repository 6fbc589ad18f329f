// Settings-driven decisions of the e-submission intake: the project a submission is filed
// under (the workflow-assignment rules) and the sender's name and address (the SubFrom and
// SubFromEmail definitions). Both read the run-time values of the submission field map.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "intake/services.h"
#include "store/field_maps.h"
#include "store/workflow_rules.h"

namespace vexra::intake {

// Whether one rule matches the submission's value F of its field (V: the rule's VALUE; both
// compared without regard to case). An empty F never matches.
//   EQUALS      F equals V
//   CONTAINS    V contains F (one rule can list several values)
//   STARTSWITH  F starts with V;  ENDSWITH  F ends with V
//   = > <       F and V read as whole numbers; a text that is no number never matches
// Any other operator never matches.
bool project_rule_matches(const std::string& op, const std::string& field_value, const std::string& rule_value);

// The value of the last map entry whose APPFIELD is `name` (any case), or "".
std::string ReturnSubValue(const std::vector<store::SubFieldRecord>& map, const std::string& name);

// For source "SUB" (any case) the value of the first map entry whose APPFIELD is `field`;
// "" for any other source or no entry.
std::string GetFieldValue(const std::vector<store::SubFieldRecord>& map, const std::string& source,
                          const std::string& field);

// A definition is alternatives separated by ";", each literal text with "[SOURCE:FIELD]"
// placeholders. The answer is the first alternative whose result is longer than 3 characters
// after trimming, else the last alternative's result. A "[" without ":" and "]" after it is
// kept as literal text.
std::string ResolveFromTag(const std::vector<store::SubFieldRecord>& map, const std::string& definition);

// The project of the first SUB rule (in order) that matches and names a project known to
// `project_known` (a project with a storage path). A matching rule with an unknown project
// logs "Unknown project <p> resetting to default" and the next rules are still tried.
// "" when no rule places the submission.
std::string CalculateProject(Services& services, const std::vector<store::WorkflowRuleRecord>& rules,
                             const std::vector<store::SubFieldRecord>& map,
                             const std::function<bool(const std::string&)>& project_known);

}  // namespace vexra::intake
