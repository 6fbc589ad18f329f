// The random text of an installation, which goes into what the server names the same every
// time it sends it (a receipt's Message-ID), so that two installations (a test and a live
// one, or one made anew) never give two different mails one name.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::store {

// Made on first use and kept in the server database (the MAILIDKEY column of the COUNTERS
// row, added when missing), so that a database made anew gets a new one; a value of white
// space only is none. Two processes that make it at once end with the same. An error when it
// can be neither read nor made (no COUNTERS row, the database locked or out of reach).
Result<std::string> installation_key(const core::DbContext& dbs);

}  // namespace vexra::store
