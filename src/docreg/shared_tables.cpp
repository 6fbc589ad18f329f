/*
 * Defines the table layouts of the document register: the main register, revision histories,
 * distribution, folder links, tree groups, parts, parts lists and the workflow tables. Each
 * function builds a TableDef with the schema builders, using widths from core::table_widths or
 * fixed numbers. Indexes are added only where lookups or uniqueness need them.
 */
#include "docreg/shared_tables.h"

#include "core/tables.h"
#include "docreg/workflow_doc_keys.h"
#include "platform/db/schema_build.h"

namespace vexra::docreg {

using namespace core::table_widths;
using namespace platform::db::build;
using platform::db::ColumnDef;
using platform::db::TableDef;

namespace {

// Number and sheet at the widths NEWMAIN uses, shared by DISTRIBUTION and TREEGROUP.
std::vector<ColumnDef> doc_key_columns() {
  return {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth)};
}

// The list order is the column order of the table. DVUSER1 to DVUSER10 and three more text columns
// follow the fixed list.
std::vector<ColumnDef> newmain_columns() {
  std::vector<ColumnDef> cols = {
      autonumber("UI"),
      text("USE", kCodeWidth),
      text("DWGNO", kDocNoWidth),
      text("TITLE", 255),
      text("DRGNO", kNameWidth),
      text("FILEDESC", kNameWidth),
      text("EXT", kCodeWidth),
      text("PARTNO", kCodeWidth),
      text("ISSUE", kCodeWidth),
      text("APP", kNameWidth),
      text("NOTES", kNameWidth),
      integer("REV"),
      text("REVDESCRIPTION", kSheetWidth),
      text("DRAWINGREGISTER", kCodeWidth),
      text("SHEETNO", kSheetWidth),
      datetime("DATE"),
      datetime("ISSDATE"),
      text("PROJECT", kProjectWidth),
      text("DRAWNBY", kUserWidth),
      text("ISSUEBY", kUserWidth),
      text("CUSTOMER", kCodeWidth),
      // The intake cuts a form file's root name to 30 characters for this column.
      text("DRGTYPE", 30),
      text("DSIZE", kCodeWidth),
      text("MOD1", kCodeWidth),
      integer("NOSHEET"),
      text("APPROVED", kCodeWidth),
      integer("IREV"),
      text("TMPOS", kNameWidth),
      flag("ARCHIVE"),
      text("SCALE", kCodeWidth),
      text("LOCATION", kCodeWidth),
      text("LOCATIONNOTE", kNameWidth),
      text("ONLINE", kCodeWidth),
      text("DBSOURCE", kCodeWidth),
      double_("TIMETAKEN"),
      text("SEEDFILE", kNameWidth),
  };
  for (int i = 1; i <= 10; ++i) cols.push_back(text("DVUSER" + std::to_string(i), kNameWidth));
  cols.push_back(text("CHECKED", kUserWidth));
  cols.push_back(text("VOLUME", kCodeWidth));
  cols.push_back(text("ACTIVEWFID", kNameWidth));
  return cols;
}

}  // namespace

TableDef newmain_table() {
  // UI numbers the rows; a document is found by number and sheet, which the register does not
  // force unique (a duplicate is reported by the save, not refused by the table).
  TableDef t = keyed_table("NEWMAIN", "UI", newmain_columns());
  // A non-unique index on DWGNO and SHEETNO serves the save's lookup by number and sheet.
  t.indexes.push_back(index_on("NEWMAIN", {"DWGNO", "SHEETNO"}));
  return t;
}

// HISTORY and DEVHISTORY have no key column and no index, and their revDate and revtime are text,
// not datetime columns.
TableDef history_table() {
  return plain_table("HISTORY", {text("Dwgno", kDocNoWidth), text("Sheetno", kSheetWidth),
                                 text("Revfrom", kSheetWidth), text("Revto", kSheetWidth),
                                 text("revDate", kCodeWidth), text("Revby", kUserWidth),
                                 text("reason", kNameWidth), text("WfId", kCodeWidth)});
}

TableDef devhistory_table() {
  return plain_table("DEVHISTORY", {text("Dwgno", kDocNoWidth), text("Sheetno", kSheetWidth),
                                    text("Revfrom", kSheetWidth), text("revDate", kCodeWidth),
                                    text("revtime", kCodeWidth), text("Revby", kUserWidth),
                                    text("reason", kNameWidth)});
}

TableDef distribution_table() { return plain_table("DISTRIBUTION", doc_key_columns()); }

// The true argument makes the FOLDERTBL index unique over the folder and child numbers and sheets
// only; the two DBSOURCE columns are left out of it.
TableDef foldertbl_table() {
  TableDef t =
      plain_table("FOLDERTBL", {text("FDWGNO", kDocNoWidth), text("FSHEETNO", kSheetWidth),
                                text("Fproject", kProjectWidth), text("FDBSOURCE", kCodeWidth),
                                text("CDWGNO", kDocNoWidth), text("CSHEETNO", kSheetWidth),
                                text("CDBSOURCE", kCodeWidth)});
  // A child is linked under a folder at most once, whatever the keys.
  t.indexes.push_back(index_on("FOLDERTBL", {"FDWGNO", "FSHEETNO", "CDWGNO", "CSHEETNO"}, true));
  return t;
}

TableDef treegroup_table() {
  auto cols = doc_key_columns();
  cols.push_back(text("CONTAINER", kNameWidth));
  return plain_table("TREEGROUP", std::move(cols));
}

// PartNo is 25 wide to match PARTS, and Quantity is a long integer.
TableDef partslist_table() {
  return plain_table("PARTSLISTBL",
                     {text("Dwgno", kDocNoWidth), text("Sheetno", kSheetWidth), text("PartNo", 25),
                      long_int("Quantity"), text("Dwlabel", kCodeWidth)});
}

TableDef parts_table() {
  // Widths are those of the part record, which pads every value to them.
  std::vector<ColumnDef> cols = {text("PartNo", 25),   text("DESC", 50),   text("SupplierID", 10),
                                 text("Material", 25), text("Colour", 15), text("Unitcode", 50),
                                 text("Notes", 100),   text("Group", 20)};
  // Adds ten columns, User1 to User10, each 50 wide.
  for (int i = 1; i <= 10; ++i) cols.push_back(text("User" + std::to_string(i), 50));
  return plain_table("PARTS", std::move(cols));
}

// WORKFLOWDOCS gets two indexes: one on DocId and the one from document_key_index.
TableDef workflowdocs_table() {
  TableDef t = plain_table(
      "WORKFLOWDOCS",
      {text("DocId", kCodeWidth), text("Workflow", kCodeWidth), text("WorkPath", kCodeWidth),
       text("Type", kCodeWidth), flag("Complete"), flag("Rejected"), text("Waiting", kNameWidth),
       text("WorkflowState", kCodeWidth), text("ComApply", kNameWidth),
       text("ComReject", kNameWidth), text("Document", kNameWidth), text("RedlineDoc", kNameWidth),
       datetime("LastAction"), text("SubMit", kUserWidth), datetime("DateSubMit"),
       text("LinkDoc", kCodeWidth), flag("VexraEnabled"), text("WORKPATHPOS", kNameWidth)});
  t.indexes.push_back(index_on("WORKFLOWDOCS", {"DocId"}));
  t.indexes.push_back(document_key_index());
  return t;
}

// with_comment puts Comment before Signed, so the position of Signed depends on the flag. Both
// layouts index DocId.
TableDef workflowentries_table(bool with_comment) {
  std::vector<ColumnDef> cols = {text("DocId", kCodeWidth), integer("Position"),
                                 text("StateName", kCodeWidth), text("SignBy", kUserWidth),
                                 datetime("SignDate")};
  if (with_comment) cols.push_back(text("Comment", 255));
  cols.push_back(text("Signed", kCodeWidth));
  TableDef t = plain_table("WORKFLOWENTRIES", std::move(cols));
  t.indexes.push_back(index_on("WORKFLOWENTRIES", {"DocId"}));
  return t;
}

}  // namespace vexra::docreg
