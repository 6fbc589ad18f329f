// Taking a document out of every workflow it takes part in (submission removal).
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

// The instances under KRVDB whose Document holds "<number>,<sheet>,MAIN" (cleaned) as a whole
// key: one naming only this document is deleted with its entries; one naming others loses
// this key and its separator. Rows naming the key only inside a longer key are not touched.
// A row that fails is logged and skipped; an error is returned only when the rows cannot be
// read at all.
Status RemoveDocFromWorkflows(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

// Deletes the entries, then the instance rows, of DocId under `key`.
Status DeleteWorkflowDoc(const core::DbContext& dbs, const std::string& key, const std::string& doc_id);

// The Document value without the whole key `key` (first place it stands, any case) and one
// separator next to it; the value unchanged when it holds the key nowhere as a whole key.
std::string RemoveKeyFromDocumentList(const std::string& document, const std::string& key);

}  // namespace vexra::docreg
