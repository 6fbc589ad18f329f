// The archive, scan, parts, log and QORIS databases of the document system.
#include "platform/db/schema_tables.h"

namespace vexra::platform::db::schema_detail {

std::vector<TableDef> arch_tables() {
  // Archiving moves a document's register row, links, histories, tree groups, parts list and
  // part here; its workflow instances are read under the archive key too.
  return {newmain_table(),      foldertbl_table(),          treegroup_table(), history_table(),
          devhistory_table(),   distribution_table(),       partslist_table(), parts_table(),
          workflowdocs_table(), workflowentries_table(true)};
}

std::vector<TableDef> scan_tables() {
  return {newmain_table(), history_table(), distribution_table(), workflowdocs_table(),
          workflowentries_table(true)};
}

std::vector<TableDef> parts_tables() {
  return {partslist_table(), parts_table(),
          plain_table("GROUPTBL",
                      {text("GroupName", 20), text("GroupDesc", kNameWidth), text("Gpfix", 10)})};
}

std::vector<TableDef> log_tables() {
  // Opened and closed like the others, but no table of it is read or written.
  return {};
}

std::vector<TableDef> qoris_tables() { return {workflowdocs_table(), workflowentries_table(true)}; }

}  // namespace vexra::platform::db::schema_detail
