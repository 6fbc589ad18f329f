// Internal messages of the document system: rows of MAILTBL in the system database, which
// the document system's own programs show to users of mail kind "DOCVANE".
#pragma once

#include <chrono>
#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

struct InternalMessage {
  std::string id;       // from the "MAILREF" counter
  std::string to;       // the recipient's user name
  std::string cc;
  std::string from;
  std::string urgency;  // "Normal Priority" from the mail sender, "Normal" from the task list
  std::chrono::system_clock::time_point time_sent;
  std::string subject;  // stored trimmed when 30 characters or fewer, else its first 30
  std::string message;  // stored trimmed
  std::string attachment;
  bool read = false;
};

// Writes one new MAILTBL row (Sent true). True when the row was written; false, with nothing
// written, for the recipient "[REMOTE]" (exactly). An id that is already there is
// Errc::duplicate and the earlier message stays as it was.
Result<bool> PostInternalMail(const core::DbContext& dbs, const InternalMessage& msg);

}  // namespace vexra::docreg
