/*
 * Writes ATTACHLOG rows through write_log_row keyed by AttachID, with DOCTYPE set to "ATTACHMENT"
 * for a single entry or to the drawing type for a set. SaveAttachLogbyClass checks, and adds when
 * missing, the DOCTYPE column once before writing any item.
 */
#include "store/attach_log.h"

#include "core/schema_upkeep.h"
#include "core/status_log.h"
#include "store/row_io.h"

namespace vexra::store {

namespace {

constexpr const char* kTable = "ATTACHLOG";

std::vector<Assignment> row_of(const AttachLogEntry& e, const std::string& doctype) {
  // AttachID is not among the columns here: write_log_row gets it apart as the row's key.
  return {{"SubId", e.SubID},     {"AttachName", e.AttachName}, {"AttachPath", e.AttachPath},
          {"DWGNO", e.DWGNO},     {"SHEETNO", e.SHEETNO},       {"REVD", e.REVD},
          {"PROJECT", e.PROJECT}, {"DOCTYPE", doctype}};
}

}  // namespace

bool ensure_attach_log_doctype(const core::DbContext& dbs) {
  if (!core::fnDoesFieldExist(dbs, "VEXRA", kTable, "DOCTYPE", "STRING", 50, true, 0)) return false;
  core::fnSetFieldProperty(dbs, "VEXRA", kTable, "DOCTYPE", "Jet OLEDB:Allow Zero Length", true);
  return true;
}

Status SaveAttachLog(const core::DbContext& dbs, const AttachLogEntry& e) {
  return write_log_row(dbs, "SaveAttachLog", kTable, "AttachID", e.AttachID, row_of(e, "ATTACHMENT"));
}

Status SaveAttachLogbyClass(const core::DbContext& dbs, const std::string& sub_id, const std::string& project,
                            const std::vector<AttachSetItem>& items) {
  constexpr const char* where = "SaveAttachLogbyClass";
  {
    auto t = open_vexra_table(dbs, kTable);
    if (!t.ok()) return logged(dbs, where, t.error());
    auto columns = table_columns(*t);
    if (!columns.ok()) return logged(dbs, where, columns.error());
    if (!has_column(*columns, "DOCTYPE") && !ensure_attach_log_doctype(dbs)) {
      return logged(dbs, where, Error(Errc::missing_column, "'DOCTYPE' could not be added to ATTACHLOG"));
    }
  }
  Status result = ok_status();
  for (const auto& item : items) {
    // The item's AttachName becomes the row's key AttachID, and its FileName the logged
    // AttachName.
    const AttachLogEntry e{.SubID = sub_id,
                           .AttachID = item.AttachName,
                           .AttachName = item.FileName,
                           .AttachPath = item.Compressed ? item.ExpandedFile : item.ExtractedFile,
                           .DWGNO = item.Dwgno,
                           .SHEETNO = item.ShtNo,
                           .REVD = item.Revd,
                           .PROJECT = project};
    auto st = write_log_row(dbs, where, kTable, "AttachID", e.AttachID, row_of(e, item.Drgtype));
    // Every item is written even after a failure; only the first failure is returned, so failures
    // on items 2 and 5 report item 2's.
    if (!st.ok() && result.ok()) result = st;
  }
  return result;
}

}  // namespace vexra::store
