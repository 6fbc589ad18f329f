// Moving a document's folder links (FOLDERTBL) and tree-group memberships (TREEGROUP) from
// the system database to the archive database when the document is archived.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

// The rows in which the document is the folder (its own row and its links; not those naming
// it only as child) are copied to the archive with the folder key "ARCH" and then deleted,
// in one transaction: a copy that fails leaves every row in place. Failures are shown
// ("ArchiveFolder:") and returned.
Status ArchiveFolder(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

// Every membership of the document is copied to the archive and deleted, in one transaction.
Status ArchiveTreeGroups(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

// Adds one membership to the archive's TREEGROUP; one already there is not added twice and
// shows "Drawing<number> sht. <sheet> already in node".
Status AddTreeGroupArchive(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                           const std::string& container);

}  // namespace vexra::docreg
