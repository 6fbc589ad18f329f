// Columns that the program itself adds at run time (schema upkeep) are left out on purpose,
// here and in every subsystem's tables, so that a new database goes through the same upkeep
// as a delivered one.
#include "core/tables.h"

#include "core/databases.h"
#include "platform/db/schema_build.h"

namespace vexra::core {

namespace {

using namespace platform::db::build;
using namespace table_widths;
using platform::db::TableDef;

TableDef serversettings() {
  // One row of the document system's settings.
  return plain_table("SERVERSETTINGS", {flag("ApprovalRequiresChange"),
                                        flag("RealNames"),
                                        flag("WindowsLogin"),
                                        flag("MapDwgToPartno"),
                                        flag("MapShortDwgToPartno"),
                                        flag("Developmentrevisions"),
                                        flag("PartsEnabled"),
                                        flag("PartsFromReg"),
                                        flag("groupnopartprefix"),
                                        flag("Owners"),
                                        flag("WORKFLOW"),
                                        text("TransPrefix", kCodeWidth),
                                        text("MailPrefix", kCodeWidth),
                                        text("ChangeReqPrefix", kCodeWidth),
                                        text("ChangeNotePrefix", kCodeWidth),
                                        text("IssuePrefix", kCodeWidth),
                                        text("ScanPrefix", kCodeWidth),
                                        text("ChangeRequestWorkPath", kCodeWidth),
                                        flag("ProjectSecurity"),
                                        flag("DocumentSecurity"),
                                        text("InternalDocFormat", kCodeWidth),
                                        text("partslistsheet", kSheetWidth),
                                        text("distlistsheet", kSheetWidth),
                                        text("histlistsheet", kSheetWidth),
                                        text("inspsheet", kSheetWidth),
                                        text("revnotesheet", kSheetWidth),
                                        flag("NamedPlots"),
                                        text("PrinterFont", kNameWidth),
                                        text("PrinterFontSize", kCodeWidth),
                                        text("TransMittalDoc", kNameWidth),
                                        text("ChangeReqDoc", kNameWidth),
                                        text("IssueNoteDoc", kNameWidth),
                                        text("RevNoteDoc", kNameWidth),
                                        flag("MultiEdit"),
                                        flag("ViewWhileEdit"),
                                        flag("ForceRefIssue")});
}

TableDef dataset2k() {
  // Columns are plain TEXT (255). The wildcard and date-format columns are added by the data-set
  // read when an older table lacks them.
  std::vector<platform::db::ColumnDef> cols;
  for (const char* name : {"NAME", "CENTRALPATH", "DATAPATH", "PRODUCTTYPE", "TEMP", "REMDRIVE",
                           "DATABASE", "PROVIDER", "SHOWERRORS"}) {
    cols.push_back(text(name, 255));
  }
  return plain_table("DATASET2K", std::move(cols));
}

}  // namespace

void register_tables(platform::db::SchemaRegistry& schema) {
  for (const auto& k : db_keys()) schema.add_database(std::string(k.key));
  schema.add_tables("MAIN", {serversettings()});
  schema.add_tables("DESKTOP", {dataset2k()});
}

}  // namespace vexra::core
