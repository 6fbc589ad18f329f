// Document history: the revision history (HISTORY) and the development history (DEVHISTORY)
// of register documents. The server only moves them to the archive database when a document
// is archived.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

// Move the document's HISTORY / DEVHISTORY rows from the system database to the archive in
// one transaction: on any failure (shown, and returned) the live rows all stay and the
// archive is as it was.
Status HistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet);
Status DevHistArch(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

}  // namespace vexra::docreg
