// Folder links (FOLDERTBL): a register document acting as a folder lists other documents
// under it. A folder has one own row (its child columns repeat itself, Fproject set); each
// link is one row with Fproject empty. A link between one folder and one child exists at
// most once per database, whatever the key columns hold.
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

// Writes the folder's own row in FOLDERTBL of `key` (stored unchanged, empty included)
// unless any row already names the document as folder.
Status CreateFolder(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                    const std::string& project, const std::string& key);

// Links a child under a folder in FOLDERTBL of the folder's key; blank keys are stored as
// "MAIN". An existing link (same four numbers and sheets) is left as it is. The folder
// need not have its own row. Failures are shown ("Addtofold:") and returned.
Status Addtofold(const core::DbContext& dbs, const std::string& folder_number,
                 const std::string& folder_sheet, const std::string& folder_key,
                 const std::string& child_number, const std::string& child_sheet,
                 const std::string& child_key);

// Whether any row names the document as folder (its own row counts).
Result<bool> fnHasDwgGotChildren(const core::DbContext& dbs, const std::string& number,
                                 const std::string& sheet, const std::string& key);

// Remove, in the system database only, the rows in which the document is the folder (its own
// row included) / the child.
Status DeleteFolderLinks(const core::DbContext& dbs, const std::string& number, const std::string& sheet);
Status DeleteChildLinks(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

}  // namespace vexra::docreg
