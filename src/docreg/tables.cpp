// The document register's tables: the system database's register, counters, folders,
// projects, history, users and rights, internal mail and workflows; their copies in the
// archive, scan, parts and QORIS databases; the desktop database's application and list
// tables.
#include "docreg/tables.h"

#include "core/tables.h"
#include "docreg/shared_tables.h"
#include "docreg/users.h"
#include "platform/db/schema_build.h"

namespace vexra::docreg {

namespace {

using namespace core::table_widths;
using namespace platform::db::build;
using platform::db::ColumnDef;
using platform::db::TableDef;

TableDef countertbl() {
  // One row; each column holds the last number drawn for its counter key.
  return plain_table("COUNTERTBL",
                     {long_int("DNOCOUNT"), long_int("DnoScanCount"), long_int("ChangeReqCount"),
                      long_int("ChangeCount"), long_int("InTransId"), long_int("TransCount"),
                      long_int("MailCount"), long_int("IssueCount"), long_int("InTransCount"),
                      long_int("TreeCount")});
}

TableDef projectbl() {
  return keyed_table(
      "PROJECTBL", "Project",
      {text("Project", kProjectWidth), text("Description", kNameWidth), text("Path", kNameWidth),
       text("CODE", kCodeWidth), text("REGISTER", kCodeWidth), text("CUSTOMER", kCodeWidth),
       datetime("DELIVERYDATE"), text("WORKFLOW", kCodeWidth), flag("ENABLED"),
       text("MANAGER", kUserWidth)});
}

TableDef namestbl() {
  // The mark-up and mail-profile columns are added by the user load when missing.
  std::vector<ColumnDef> cols = {
      text("NAME", kUserWidth),           text("Password", 128),
      text("UserType", kCodeWidth),       text("MailType", kCodeWidth),
      text("EmailAddress", kNameWidth),   text("EmailPassword", kNameWidth),
      text("Full Name", kNameWidth),      text("Interface", kCodeWidth),
      text("InterfaceStyle", kCodeWidth), text("RedlineExt", kCodeWidth),
      text("Preferences", kNameWidth)};
  for (const char* right : kRightColumns) cols.push_back(flag(right));
  return keyed_table("NAMESTBL", "NAME", std::move(cols));
}

std::vector<ColumnDef> rights_flags() {
  return {flag("exist"), flag("View"), flag("Edit"), flag("issue"), flag("supervise")};
}

TableDef secproject() {
  std::vector<ColumnDef> cols = {text("PROJECT", kProjectWidth), text("TYPE", kCodeWidth),
                                 text("Name", kUserWidth)};
  for (auto& f : rights_flags()) cols.push_back(f);
  return plain_table("SECPROJECT", std::move(cols));
}

TableDef securitytbl() {
  std::vector<ColumnDef> cols = {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth),
                                 text("TYPE", kCodeWidth), text("Person", kUserWidth)};
  for (auto& f : rights_flags()) cols.push_back(f);
  return plain_table("SECURITYTBL", std::move(cols));
}

TableDef mailtbl() {
  // Internal messages; the sender stores at most 30 characters of a subject.
  return keyed_table(
      "MAILTBL", "ID",
      {text("ID", kCodeWidth), text("TO", kUserWidth), text("cc", kNameWidth),
       text("From", kUserWidth), text("urgency", kCodeWidth), datetime("TimeSent"),
       text("Subject", 30), memo("Message"), memo("Attachment"), flag("Read"), flag("Sent")});
}

TableDef workflows() {
  return keyed_table(
      "WORKFLOWS", "NAME",
      {text("NAME", kCodeWidth), text("Description", kNameWidth), text("Prepath", kCodeWidth),
       text("Postpath", kCodeWidth), text("Supervisor", kUserWidth)});
}

TableDef workflowpaths() {
  TableDef t =
      plain_table("WORKFLOWPATHS",
                  {text("NAME", kCodeWidth), text("StateName", kCodeWidth), integer("StatePos"),
                   text("StateSignGroup", kUserWidth), text("Notify", kNameWidth),
                   flag("AutoUpstate"), integer("PROMPTDAYS"), integer("TIMESPANDAYS")});
  t.indexes.push_back(index_on("WORKFLOWPATHS", {"NAME"}));
  return t;
}

// Registers, customers and document types each name the workflow their documents start.
TableDef workflow_source(const char* table, const char* key, int key_width) {
  return plain_table(table, {text(key, key_width), text("Workflow", kCodeWidth)});
}

// One table per desktop list kind: which documents are ticked.
TableDef desk_list(std::string name) {
  return plain_table(std::move(name),
                     {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth), flag("SELECTED")});
}

std::vector<TableDef> main_tables() {
  return {
      newmain_table(),
      countertbl(),
      foldertbl_table(),
      projectbl(),
      history_table(),
      devhistory_table(),
      distribution_table(),
      namestbl(),
      plain_table("GROUPTABLE", {text("GroupName", kUserWidth), text("GroupMember", kUserWidth)}),
      secproject(),
      securitytbl(),
      mailtbl(),
      workflows(),
      workflowpaths(),
      workflowdocs_table(),
      workflowentries_table(false),
      workflow_source("REGISTERS", "Register", kCodeWidth),
      workflow_source("CUSTOMERTBL", "Customer", kCodeWidth),
      workflow_source("DRGTYPETBL", "Drgtype", 30),
      treegroup_table(),
      plain_table("PublishTag", {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth),
                                 text("DBSOURCE", kCodeWidth)}),
      // Parts rows land here for document keys other than MAIN and ARCH.
      partslist_table(),
      parts_table(),
  };
}

std::vector<TableDef> arch_tables() {
  // Archiving moves a document's register row, links, histories, tree groups, parts list and
  // part here; its workflow instances are read under the archive key too.
  return {newmain_table(),      foldertbl_table(),          treegroup_table(), history_table(),
          devhistory_table(),   distribution_table(),       partslist_table(), parts_table(),
          workflowdocs_table(), workflowentries_table(true)};
}

std::vector<TableDef> desktop_tables() {
  std::vector<TableDef> tables = {
      plain_table("AppsTable",
                  {text("EXT", kCodeWidth), text("TYPE", kCodeWidth), text("AppName", kNameWidth)}),
  };
  for (int kind = 0; kind <= 3; ++kind)
    tables.push_back(desk_list("DESKTABLE" + std::to_string(kind)));
  tables.push_back(desk_list("PARTSEARCH"));
  tables.push_back(desk_list("DESKMAINT"));
  return tables;
}

}  // namespace

void register_tables(platform::db::SchemaRegistry& schema) {
  schema.add_tables("MAIN", main_tables());
  schema.add_tables("ARCH", arch_tables());
  schema.add_tables("SCAN", {newmain_table(), history_table(), distribution_table(), workflowdocs_table(),
                             workflowentries_table(true)});
  schema.add_tables("PARTS", {partslist_table(), parts_table(),
                              plain_table("GROUPTBL", {text("GroupName", 20), text("GroupDesc", kNameWidth),
                                                       text("Gpfix", 10)})});
  schema.add_tables("QORIS", {workflowdocs_table(), workflowentries_table(true)});
  schema.add_tables("DESKTOP", desktop_tables());
}

}  // namespace vexra::docreg
