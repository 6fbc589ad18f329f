/*
 * Reads TEMPLATES rows into TemplateRecords, either by TEMPLATETYPE or by DOCMAP, and loads the
 * fixed set of server templates. When a look-up shows DOCMAP is missing, the column is added and
 * the look-up runs once more. It can show this as a missing-column error or as a row that lacks
 * the column. The file path and the spreadsheet extension are both derived from the loaded
 * FileName and Path.
 */
#include "store/templates.h"

#include "platform/sheet/format.h"

#include <filesystem>

#include "core/schema_upkeep.h"
#include "platform/text/case.h"
#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

constexpr const char* kTable = "TEMPLATES";

// The first row of the look-up, or nullopt.
Result<std::optional<db::Row>> find_row(const core::DbContext& dbs, const TemplateRecord& record,
                                        const std::string& doc_map) {
  auto t = open_vexra_table(dbs, kTable);
  if (!t.ok()) return t.error();
  // A non-empty doc_map searches DOCMAP instead, and record.TemplateType plays no part in the
  // look-up.
  const char* column = doc_map.empty() ? "TEMPLATETYPE" : "DOCMAP";
  const std::string& value = doc_map.empty() ? record.TemplateType : doc_map;
  return t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident(column) + " = ?", {value});
}

void add_docmap(const core::DbContext& dbs) {
  // DOCMAP is ensured as a STRING column of 60, then allowed to hold empty texts.
  core::fnDoesFieldExist(dbs, "VEXRA", kTable, "DOCMAP", "STRING", 60, true, 3);
  core::fnSetFieldProperty(dbs, "VEXRA", kTable, "DOCMAP", "Jet OLEDB:Allow Zero Length", true);
}

}  // namespace

std::string TemplateRecord::file() const {
  // A Path alone names no file.
  if (FileName.empty()) return "";
  if (Path.empty()) return FileName;
  return (std::filesystem::path(Path) / FileName).string();
}

Status LoadTemplate(const core::DbContext& dbs, TemplateRecord& record, const std::string& doc_map) {
  auto row = find_row(dbs, record, doc_map);
  // DOCMAP counts as missing in two cases: a DOCMAP search fails on a missing column, or a found
  // row lacks it because SELECT * ran on an older table.
  bool docmap_missing = (!row.ok() && row.error().code == Errc::missing_column) ||
                        (row.ok() && *row && !(*row)->has("DOCMAP"));
  if (docmap_missing) {
    add_docmap(dbs);
    // There is only one retry; if it fails too, its error is returned.
    row = find_row(dbs, record, doc_map);
  }
  if (!row.ok()) return row.error();
  // No matching row is not a failure, and the record is left unchanged.
  if (!*row) return ok_status();
  const db::Row& r = **row;
  record.FileName = trim_blanks(r.text("FILENAME"));
  record.Path = trim_blanks(r.text("Path"));
  record.Description = r.text("DESCRIPTION");
  record.TemplateFormat = r.text("TEMPLATEFORMAT");
  record.DocMap = trim_blanks(r.text("DOCMAP"));
  return ok_status();
}

Result<db::Rows> LoadTemplateAll(const core::DbContext& dbs) {
  auto t = open_vexra_table(dbs, kTable);
  // Failures here are logged and returned; on success the rows come back in no set order.
  if (!t.ok()) return logged(dbs, "LoadTemplateAll", t.error());
  auto rows = t->conn().query("SELECT * FROM " + t->quoted());
  if (!rows.ok()) return logged(dbs, "LoadTemplateAll", rows.error());
  return rows;
}

void LoadAllTemplates(Server& server) {
  TemplateSet& s = server.store.templates;
  // The payment request's template is loaded with the others: without it no payment request
  // could ever be made.
  std::pair<const char*, TemplateRecord*> types[] = {
      {"SUBRECTEMPLATE", &s.SUBRECTEMPLATE},   {"TRACKTEMPLATE", &s.TRACKTEMPLATE},
      {"SUBTEMPLATE", &s.SUBTEMPLATE},         {"APPROVETEMPLATE", &s.APPROVETEMPLATE},
      {"REJECTTEMPLATE", &s.REJECTTEMPLATE},   {"PAYMENTTEMPLATE", &s.PAYMENTTEMPLATE},
  };
  // Each type's failure is logged and the loop goes on, so one bad row affects only its own
  // record, which keeps its TemplateType.
  for (auto& [type, record] : types) {
    record->TemplateType = type;
    auto st = LoadTemplate(server, *record);
    if (!st.ok()) core::log_failure(server, "LoadAllTemplates", st.error());
  }
}

Result<std::string> submission_sheet_extension(const TemplateRecord& tmpl) {
  // An unset template is refused with not_found before its file is examined.
  if (tmpl.FileName.empty()) return Error(Errc::not_found, "no workbook template file is set");
  return platform::sheet::output_extension(tmpl.file(), "");
}

}  // namespace vexra::store
