// The result log RESULTSLOG: one row per result mail.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::store {

struct ResultRecord {
  std::string ResultID;
  std::string ResultTo;
  platform::db::DateTime ResultDate;
  std::string ResultSubject;
  std::string ResultEmail;
  std::string ResultComment;
  std::string SUBID;
  std::string TYPE;  // "AP" approval, "RE" rejection, "" other
};

// Writes (or rewrites) the row of ResultID; an empty ID is refused. Failures are logged
// ("SaveResultLog:") and returned.
Status SaveResultLog(const core::DbContext& dbs, const ResultRecord& record);

}  // namespace vexra::store
