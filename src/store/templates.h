// Template records: the TEMPLATES rows naming the files the server copies (receipt, tracking
// reply, submission workbook, approval, rejection, payment request).
#pragma once

#include <string>

#include "core/db_context.h"
#include "platform/db/row.h"
#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct TemplateRecord {
  std::string TemplateType;    // set by the caller, never from a row
  std::string Description;     // untrimmed
  std::string FileName;        // trimmed
  std::string Path;            // trimmed; the folder of the template file
  std::string TemplateFormat;  // untrimmed, e.g. ".HTM"
  std::string DocMap;          // trimmed

  // Path joined with FileName by a separator, so that a Path with or without its trailing "/"
  // names the same file; empty when FileName is. Every template file is found this way.
  std::string file() const;
};

// The process-wide record of each fixed template type.
struct TemplateSet {
  TemplateRecord SUBRECTEMPLATE;
  TemplateRecord TRACKTEMPLATE;
  TemplateRecord SUBTEMPLATE;
  TemplateRecord APPROVETEMPLATE;
  TemplateRecord REJECTTEMPLATE;
  TemplateRecord PAYMENTTEMPLATE;
};

// Fills `record` from the row of its TemplateType (doc_map empty) or of doc_map; leaves it
// unchanged when no row matches. A table without DOCMAP gains it and the look-up runs again.
Status LoadTemplate(const core::DbContext& dbs, TemplateRecord& record, const std::string& doc_map = "");

// Every row of TEMPLATES, for the console's list.
Result<platform::db::Rows> LoadTemplateAll(const core::DbContext& dbs);

// Fills server.store.templates, PAYMENTTEMPLATE included.
void LoadAllTemplates(Server& server);

// The extension (lower case, with its dot) of a spreadsheet made from this template: the
// template file's real format, whatever its name or TemplateFormat says. The one answer for
// every place that names the submission spreadsheet (blank copy, register EXT, application
// look-up, finding the document again).
Result<std::string> submission_sheet_extension(const TemplateRecord& tmpl);

}  // namespace vexra::store
