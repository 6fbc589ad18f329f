// Workflow-assignment rules (WORKFLOWRULES), loaded once for the run; the intake evaluates them.
#pragma once

#include <string>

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

}  // namespace vexra::store
