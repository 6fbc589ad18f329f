// The document system's system database: register, counters, folders, projects, history,
// users and rights, internal mail, workflows and server settings.
#include "platform/db/schema_tables.h"

namespace vexra::platform::db::schema_detail {

namespace {

// Every counter is a 32-bit long_int column, so the last number any counter can hold is
// 2147483647.
TableDef countertbl() {
  // One row; each column holds the last number drawn for its counter key.
  return plain_table("COUNTERTBL",
                     {long_int("DNOCOUNT"), long_int("DnoScanCount"), long_int("ChangeReqCount"),
                      long_int("ChangeCount"), long_int("InTransId"), long_int("TransCount"),
                      long_int("MailCount"), long_int("IssueCount"), long_int("InTransCount"),
                      long_int("TreeCount")});
}

// Project is the primary key and so becomes NOT NULL. MANAGER uses kUserWidth, the same width as
// NAMESTBL.NAME, so any user name fits.
TableDef projectbl() {
  return keyed_table(
      "PROJECTBL", "Project",
      {text("Project", kProjectWidth), text("Description", kNameWidth), text("Path", kNameWidth),
       text("CODE", kCodeWidth), text("REGISTER", kCodeWidth), text("CUSTOMER", kCodeWidth),
       datetime("DELIVERYDATE"), text("WORKFLOW", kCodeWidth), flag("ENABLED"),
       text("MANAGER", kUserWidth)});
}

// The 31 right names, in the order their flag columns follow the text columns of NAMESTBL.
constexpr const char* kRights[] = {
    "SecDel",       "SecViewDoc",    "SecEditDoc",  "SecCreateDoc",     "SecViewPart",
    "SecEditPart",  "SecCreatePart", "SecRelease",  "SecCheck",         "SecIssue",
    "SecViewPartL", "SecEditPartL",  "SecAssy",     "SecGenRep",        "SecEditRep",
    "SecSuper",     "SecEditDB",     "SecViewHist", "SecViewDist",      "SecApprove",
    "SecUser1",     "SecUser2",      "SecUser3",    "SecUser4",         "SecUser5",
    "SecUser6",     "SecUser7",      "SecTiming",   "SecIssuedDocOnly", "SecCreateMarkup",
    "SecViewMarkup"};

// Eleven text columns come first, then one flag per entry of kRights, giving 42 columns in all.
// "Full Name" keeps its space as part of the column name.
TableDef namestbl() {
  // The mark-up and mail-profile columns are added by the user load when missing.
  std::vector<ColumnDef> cols = {
      text("NAME", kUserWidth),           text("Password", 128),
      text("UserType", kCodeWidth),       text("MailType", kCodeWidth),
      text("EmailAddress", kNameWidth),   text("EmailPassword", kNameWidth),
      text("Full Name", kNameWidth),      text("Interface", kCodeWidth),
      text("InterfaceStyle", kCodeWidth), text("RedlineExt", kCodeWidth),
      text("Preferences", kNameWidth)};
  // Appending in array order puts SecDel at column 12 and SecViewMarkup at column 42.
  for (const char* right : kRights) cols.push_back(flag(right));
  // Keyed on NAME, so a user name cannot be empty (NULL) and cannot appear twice.
  return keyed_table("NAMESTBL", "NAME", std::move(cols));
}

// Built fresh on each call and shared by SECPROJECT and SECURITYTBL, so both tables carry the same
// five right flags in the same order.
std::vector<ColumnDef> rights_flags() {
  return {flag("exist"), flag("View"), flag("Edit"), flag("issue"), flag("supervise")};
}

// Three identifying columns come first, then the five right flags: 8 columns, with no primary key.
TableDef secproject() {
  std::vector<ColumnDef> cols = {text("PROJECT", kProjectWidth), text("TYPE", kCodeWidth),
                                 text("Name", kUserWidth)};
  // Each flag is copied out of the temporary vector, which lives until the loop ends.
  for (auto& f : rights_flags()) cols.push_back(f);
  return plain_table("SECPROJECT", std::move(cols));
}

// Per-document rights: DWGNO and SHEETNO use the shared document widths, followed by Person and
// the five flags, 9 columns, with no primary key.
TableDef securitytbl() {
  std::vector<ColumnDef> cols = {text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth),
                                 text("TYPE", kCodeWidth), text("Person", kUserWidth)};
  for (auto& f : rights_flags()) cols.push_back(f);
  return plain_table("SECURITYTBL", std::move(cols));
}

// ID is a kCodeWidth text key rather than an autonumber. Subject is fixed at 30 characters instead
// of a shared width.
TableDef mailtbl() {
  // Internal messages; the sender stores at most 30 characters of a subject.
  return keyed_table(
      "MAILTBL", "ID",
      {text("ID", kCodeWidth), text("TO", kUserWidth), text("cc", kNameWidth),
       text("From", kUserWidth), text("urgency", kCodeWidth), datetime("TimeSent"),
       text("Subject", 30), memo("Message"), memo("Attachment"), flag("Read"), flag("Sent")});
}

// NAME has the same kCodeWidth as WORKFLOWPATHS.NAME, so a workflow name fits in both tables.
TableDef workflows() {
  return keyed_table(
      "WORKFLOWS", "NAME",
      {text("NAME", kCodeWidth), text("Description", kNameWidth), text("Prepath", kCodeWidth),
       text("Postpath", kCodeWidth), text("Supervisor", kUserWidth)});
}

// No primary key here; lookups by workflow name go through the NAME index added below.
TableDef workflowpaths() {
  TableDef t =
      plain_table("WORKFLOWPATHS",
                  {text("NAME", kCodeWidth), text("StateName", kCodeWidth), integer("StatePos"),
                   text("StateSignGroup", kUserWidth), text("Notify", kNameWidth),
                   flag("AutoUpstate"), integer("PROMPTDAYS"), integer("TIMESPANDAYS")});
  // index_on defaults to a non-unique index, named WORKFLOWPATHS_NAME, so the same NAME may appear
  // on several rows.
  t.indexes.push_back(index_on("WORKFLOWPATHS", {"NAME"}));
  return t;
}

// Each setting is a column rather than a row, so adding a setting means adding a column to this
// list. PrinterFontSize is stored as text, not as a number.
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

// Registers, customers and document types each name the workflow their documents start.
TableDef workflow_source(const char* table, const char* key, int key_width) {
  // Two columns: the key, sized by key_width, and Workflow. For example, DRGTYPETBL gets
  // Drgtype(30) and Workflow(50).
  return plain_table(table, {text(key, key_width), text("Workflow", kCodeWidth)});
}

}  // namespace

// The order of this list is the order of the MAIN tables in all_schemas. newmain_table and the
// other shared builders give the same shapes used by ARCH and SCAN.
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
      serversettings(),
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

}  // namespace vexra::platform::db::schema_detail
