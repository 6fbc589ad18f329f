// Spreading a back-office reply over the server's records: the submission table row, the
// register documents of a submission, and its unissued spreadsheet file. Shared by the
// building-control registration and the ID updates.
//
// A reply's field named SUBID is never written anywhere (in an ID update it holds the old
// building-control ID), and only the fields the reply carries are written: a field it lacks
// leaves the value stored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "docreg/document_record.h"
#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

// Writes the reply into the Sub ID's row of the submission table (VEXRASUBTABLE), adding the
// row when there is none. With only_app_no just APPNO is written, and a value its column
// cannot take is an error; else every column the reply names is, and a value a column cannot
// take is recorded in the error log ("SAVELKXML") and left as it was. Errors: no table set,
// the table or its SUBID column missing, the write failing.
Status SAVELKXML(Server& server, const std::string& sub_id, const platform::gateway::Request& reply, bool only_app_no);

struct DocRef {
  std::string DWGNO, SHEETNO, key;
};

// The register documents (MAIN) whose column named by DvSubIDField holds the Sub ID, by
// document number. Errors: no DvSubIDField set, the query failing.
Result<std::vector<DocRef>> subGetSubDocuments(Server& server, const std::string& sub_id);

// Writes one document: the map's register columns (DVFIELD) from the reply's fields
// (APPFIELD), then the Sub ID and the building-control ID into the columns named by
// DvSubIDField and DvBcIDField, and saves it. Gives the document's spreadsheet file when it
// is one and not issued, for subUpdateXLSubmissionDoc. Errors: Errc::not_found for no such
// document, the read or the save.
Result<std::optional<std::filesystem::path>> subUpdateDocFromReply(Server& server, const DocRef& doc,
                                                                   const std::string& sub_id, const std::string& bc_id,
                                                                   const platform::gateway::Request& reply);

// Writes the Sub ID and the building-control ID into a document read from the register, in
// the columns named by DvSubIDField and DvBcIDField (those that are set), and saves it
// (doc.key as ReadRdb gave it back). Error: the save failing.
Status save_with_ids(Server& server, const DocRef& doc, docreg::DocumentRecord& record, const std::string& sub_id,
                     const std::string& bc_id);

// Writes the reply's fields into the workbook at the names the map gives (FIELDNAME from
// APPFIELD), on every sheet, and saves it in its own format. A missing file is logged and
// left; other failures are logged and returned.
Status subUpdateXLSubmissionDoc(Server& server, const std::filesystem::path& path,
                                const platform::gateway::Request& reply);

}  // namespace vexra::tasks
