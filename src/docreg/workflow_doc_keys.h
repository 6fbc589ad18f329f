// The index by which a document's workflow instances are found: a WORKFLOWDOCS row names its
// documents by key in `Document`, one key or several joined by ";", and the readers want the
// rows that hold a key whole (blanks around it and ASCII case aside). An index on the column
// cannot answer that, so each engine gets one over the keys a value holds:
//  - PostgreSQL: a GIN index over the value's keys as an array (trimmed, ASCII upper case);
//  - SQLite: a table of (key, DocId) beside WORKFLOWDOCS, kept by triggers on it, so that
//    every write of WORKFLOWDOCS keeps it in step, the document system's own included.
// The stored WORKFLOWDOCS rows keep their shape. The index is made with the table, and by the
// schema upkeep for an installation that has the table without it.
#pragma once

#include <string>
#include <vector>

#include "core/table_access.h"
#include "platform/db/schema.h"
#include "platform/result.h"

namespace vexra::docreg {

// WORKFLOWDOCS's index over the keys of `Document`.
platform::db::IndexDef document_key_index();

// The rows of a WORKFLOWDOCS access whose Document may hold `key` (a superset: the caller
// tests each row's Document), narrowed by `condition` (with its params) and ordered by
// DocId. On SQLite, a table that lacks its key index gets it first.
Result<platform::db::Rows> rows_by_document_key(core::TableAccess& table, const std::string& key,
                                                const std::string& condition,
                                                const std::vector<platform::db::Value>& params);

}  // namespace vexra::docreg
