#include "store/attach_log.h"

#include "core/schema_upkeep.h"
#include "store/server.h"
#include "core/status_log.h"
#include "store/row_io.h"

namespace vexra::store {

namespace {

constexpr const char* kTable = "ATTACHLOG";

std::vector<Assignment> row_of(const std::string& sub_id, const std::string& name, const std::string& path,
                               const std::string& dwgno, const std::string& sheet, const std::string& revd,
                               const std::string& project, const std::string& doctype) {
  return {{"SubId", sub_id}, {"AttachName", name}, {"AttachPath", path}, {"DWGNO", dwgno},
          {"SHEETNO", sheet}, {"REVD", revd},      {"PROJECT", project}, {"DOCTYPE", doctype}};
}

}  // namespace

bool ensure_attach_log_doctype(Server& server) {
  if (!core::fnDoesFieldExist(server, "VEXRA", kTable, "DOCTYPE", "STRING", 50, true, 0)) return false;
  core::fnSetFieldProperty(server, "VEXRA", kTable, "DOCTYPE", "Jet OLEDB:Allow Zero Length", true);
  return true;
}

Status SaveAttachLog(Server& server, const AttachLogEntry& e) {
  return write_log_row(server, "SaveAttachLog", kTable, "AttachID", e.AttachID,
                       row_of(e.SubID, e.AttachName, e.AttachPath, e.DWGNO, e.SHEETNO, e.REVD, e.PROJECT,
                              "ATTACHMENT"));
}

Status SaveAttachLogbyClass(Server& server, const std::string& sub_id, const std::string& project,
                            const std::vector<AttachSetItem>& items) {
  constexpr const char* where = "SaveAttachLogbyClass";
  {
    auto t = open_vexra_table(server, kTable);
    if (!t.ok()) return logged(server, where, t.error());
    auto columns = table_columns(*t);
    if (!columns.ok()) return logged(server, where, columns.error());
    if (!has_column(*columns, "DOCTYPE") && !ensure_attach_log_doctype(server)) {
      return logged(server, where, Error(Errc::missing_column, "'DOCTYPE' could not be added to ATTACHLOG"));
    }
  }
  Status result = ok_status();
  for (const auto& item : items) {
    const std::string& path = item.Compressed ? item.ExpandedFile : item.ExtractedFile;
    auto st = write_log_row(server, where, kTable, "AttachID", item.AttachName,
                            row_of(sub_id, item.FileName, path, item.Dwgno, item.ShtNo, item.Revd, project,
                                   item.Drgtype));
    if (!st.ok() && result.ok()) result = st;
  }
  return result;
}

}  // namespace vexra::store
