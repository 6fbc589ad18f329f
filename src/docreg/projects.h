// Projects (PROJECTBL of the system database): a project names the storage folder of its
// documents and the workflow they start.
#pragma once

#include <optional>
#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

struct ProjectInfo {
  std::string Description;
  std::string Path;          // storage folder of the project's documents
  std::string Code;
  std::string Register;
  std::string Customer;
  std::string DeliveryDate;  // as text
  std::string Workflow;
  bool Enabled = false;      // an empty or Null ENABLED is false
  std::string Manager;
};

// The row whose Project equals `project` exactly (the first of several), values trimmed;
// nullopt when there is none. Failures are shown ("GetProjectInfo:") and returned.
Result<std::optional<ProjectInfo>> GetProjectInfo(const core::DbContext& dbs, const std::string& project);

}  // namespace vexra::docreg
