// The workstation's desktop database: data sets, applications by extension and the desktop
// list tables.
#include "platform/db/schema_tables.h"

namespace vexra::platform::db::schema_detail {

namespace {

TableDef dataset2k() {
  // Columns are plain TEXT (255). The wildcard and date-format columns are added by the data-set
  // read when an older table lacks them.
  std::vector<ColumnDef> cols;
  for (const char* name : {"NAME", "CENTRALPATH", "DATAPATH", "PRODUCTTYPE", "TEMP", "REMDRIVE",
                           "DATABASE", "PROVIDER", "SHOWERRORS"}) {
    cols.push_back(text(name, 255));
  }
  return plain_table("DATASET2K", std::move(cols));
}

// One table per desktop list kind: which documents are ticked.
TableDef desk_list(std::string name) {
  return plain_table(std::move(name),
                     {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth), flag("SELECTED")});
}

}  // namespace

std::vector<TableDef> desktop_tables() {
  std::vector<TableDef> tables = {
      dataset2k(),
      plain_table("AppsTable",
                  {text("EXT", kCodeWidth), text("TYPE", kCodeWidth), text("AppName", kNameWidth)}),
  };
  for (int kind = 0; kind <= 3; ++kind)
    tables.push_back(desk_list("DESKTABLE" + std::to_string(kind)));
  tables.push_back(desk_list("PARTSEARCH"));
  tables.push_back(desk_list("DESKMAINT"));
  return tables;
}

}  // namespace vexra::platform::db::schema_detail
