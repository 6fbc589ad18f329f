// The server database Vexra.mdb: settings, mailboxes, maps, rules, templates, document
// defaults, record counters and activity logs.
//
// Columns that the server adds itself when a table lacks them (late settings columns, the
// template map, the Planning Portal reference) are not defined here, and the submission log still has the older name of the back-office reference column,
// so that a new database goes through the same upkeep as a delivered one.
//
// The submission detail table is not defined: its name is a general setting and its columns
// are the application fields of the submission field map.
#include "store/tables.h"

#include <stdexcept>

#include "core/tables.h"
#include "platform/db/schema_build.h"
#include "store/receipt_logs.h"
#include "store/submission_log.h"

namespace vexra::store {

namespace {

using namespace core::table_widths;
using namespace platform::db::build;
using platform::db::ColumnDef;
using platform::db::TableDef;

// Activity logs are listed per submission, so they are looked up by the Sub ID column.
TableDef by_submission(TableDef t, const char* subid_column = "SUBID") {
  t.indexes.push_back(index_on(t.name, {subid_column}));
  return t;
}

TableDef generalsettings() {
  // One row.
  return plain_table("GENERALSETTINGS", {text("SUBSROOTDIR", kNameWidth),
                                         text("TEMPDIR", kNameWidth),
                                         text("VEXRASUBTABLE", kCodeWidth),
                                         text("SUBMISSIONFILE", kNameWidth),
                                         flag("SUBFILEHASDESC"),
                                         text("ATTACHFILENAME", kNameWidth),
                                         flag("ATTACHFILEHASDESC"),
                                         text("DEFAULTPROJECT", kProjectWidth),
                                         text("ForwardReceiptsTo", kNameWidth),
                                         flag("AutoTempDelete"),
                                         flag("SendReceipts"),
                                         text("ReportErrorsTo", kNameWidth),
                                         flag("RegisterInDocvane"),
                                         memo("ReceiptText"),
                                         flag("FileNamesTruncated"),
                                         text("SubFrom", kNameWidth),
                                         text("SubFromEmail", kNameWidth),
                                         text("DvSubIDField", kCodeWidth),
                                         text("ConfirmWebsiteName", kNameWidth),
                                         text("ConfirmWebsiteEmail", kNameWidth),
                                         flag("SendResults"),
                                         flag("SendWebsiteReceipts"),
                                         flag("SendWebSiteResults"),
                                         memo("TrackText"),
                                         memo("ApproveText"),
                                         memo("RejectText"),
                                         memo("PromptText"),
                                         memo("OverdueText"),
                                         text("PromptTime", kCodeWidth),
                                         flag("PromptEnabled")});
}

TableDef emailsettings() {
  return keyed_table("EMAILSETTINGS", "MAILTYPE",
                     {text("MAILTYPE", kCodeWidth), flag("ENABLED"),
                      text("EMAILUSERNAME", kNameWidth), text("EMAILADDRESS", kNameWidth),
                      text("EMAILPASSWORD", kNameWidth), long_int("CHECKFREQUENCY")});
}

TableDef counters() {
  // One row: per record kind the last number drawn and the prefix of its references.
  std::vector<ColumnDef> cols;
  for (const char* kind : {"SUB", "TRACK", "ATTACH", "RECEIPT", "TRACKOUT", "ERROR", "TASK",
                           "CHASE", "WEBREC", "RESULT"}) {
    cols.push_back(long_int(std::string(kind) + "ID"));
    if (std::string(kind) != "TASK") cols.push_back(text(std::string(kind) + "PREFIX", kCodeWidth));
  }
  return plain_table("COUNTERS", std::move(cols));
}

TableDef templates() {
  return keyed_table(
      "TEMPLATES", "TEMPLATETYPE",
      {text("TEMPLATETYPE", kCodeWidth), text("DESCRIPTION", kNameWidth),
       text("FILENAME", kNameWidth), text("Path", kNameWidth), text("TEMPLATEFORMAT", kCodeWidth)});
}

TableDef submap() {
  return keyed_table(
      "SUBMAP", "FIELDNO",
      {long_int("FIELDNO"), text("FIELDDESC", kNameWidth), text("FIELDNAME", kNameWidth),
       text("DVFIELD", kCodeWidth), text("APPFIELD", kCodeWidth), text("SYSFIELD", kCodeWidth)});
}

TableDef attachmap() {
  return keyed_table("ATTACHMAP", "FIELDNO",
                     {long_int("FIELDNO"), text("FIELDDESC", kNameWidth),
                      text("DVFIELD", kCodeWidth), text("SYSFIELD", kCodeWidth)});
}

TableDef submissionlog() {
  TableDef t = keyed_table("SUBMISSIONLOG", "SubID",
                           {text("SubID", kCodeWidth), text("MailFrom", kNameWidth), datetime("MailDate"),
                            text("MailSubject", kNameWidth), text("ReceiptRef", kCodeWidth),
                            text("MailAddress", kNameWidth), memo("MailText"), text("LGPREF", kNameWidth),
                            integer("NUMDOCS"), flag("SubApproved"), flag("SubComplete"),
                            // Renamed to BCREF by the server when it meets it.
                            text("DVREFERENCE", 30)});
  // Every mail asks whether its tag is logged already, as a portal reference or a subject.
  t.indexes.push_back(index_on(t.name, {"LGPREF"}));
  t.indexes.push_back(index_on(t.name, {"MailSubject"}));
  t.indexes.push_back(subject_tag_index());
  return t;
}

// Tracking requests, tracking replies and workflow reminders share one row shape.
TableDef mail_log(const char* table, const char* key, const char* party) {
  return by_submission(
      keyed_table(table, key,
                  {text(key, kCodeWidth), text(party, kNameWidth), datetime("MailDate"),
                   text("MailSubject", kNameWidth), text("MailAddress", kNameWidth),
                   memo("MailText"), text("MailSubID", kNameWidth)}),
      "MailSubID");
}

// A tracking request is looked up by its subject, sender and date before it is logged.
TableDef trackinglog() {
  TableDef t = mail_log("TRACKINGLOG", "TrackID", "MailFrom");
  t.indexes.push_back(index_on(t.name, {"MailSubject"}));
  return t;
}

TableDef dvmaindefaults(const TableDef& register_table) {
  // One row: the starting values of every document the intake files, in register columns.
  std::vector<std::string> names = {"APP",      "APPROVED", "CHECKED", "CUSTOMER",
                                    "DBSOURCE", "DRAWNBY",  "DRGTYPE", "DSIZE"};
  for (int i = 1; i <= 10; ++i) names.push_back("DVUSER" + std::to_string(i));
  for (const char* name :
       {"ISSUE", "ISSUEBY", "LOCATION", "LOCATIONNOTE", "NOTES", "ONLINE", "PARTNO", "PROJECT",
        "DRAWINGREGISTER", "REVDESCRIPTION", "SCALE", "SEEDFILE", "SHEETNO", "TITLE", "USE",
        "ARCHIVE", "IREV", "REV", "ISSDATE"}) {
    names.push_back(name);
  }
  std::vector<ColumnDef> cols;
  for (const auto& name : names) cols.push_back(column_of(register_table, name));
  return plain_table("DVMAINDEFAULTS", std::move(cols));
}

TableDef workflowrules() {
  return keyed_table(
      "WORKFLOWRULES", "ID",
      {integer("ID"), text("FIELDFROM", kCodeWidth), text("FIELDNAME", kCodeWidth),
       text("OPERATOR", kCodeWidth), text("VALUE", kNameWidth), text("PROJECT", kProjectWidth)});
}

TableDef errorlog() {
  return by_submission(keyed_table(
      "ERRORLOG", "ERRORID",
      {text("ERRORID", kCodeWidth), text("SUBID", kCodeWidth), text("ERRORTYPE", kNameWidth),
       memo("ERRORDESCRIPTION"), text("ERRORACTION", 50), datetime("ERRORTIME")}));
}

TableDef reclog() {
  TableDef t = by_submission(keyed_table(
      "RECLOG", "SubRecID",
      {text("SubRecID", kCodeWidth), memo("SubRecComment"), datetime("Subrecdate"),
       text("LGPref", kNameWidth), text("RecTo", kNameWidth), text("RecEmail", kNameWidth),
       text("RecSubject", 50), text("SUBID", kCodeWidth)}));
  t.indexes.push_back(unsent_receipts_index());
  return t;
}

TableDef webreceipt() {
  return by_submission(keyed_table("WEBRECEIPT", "WebRecID",
                                   {text("WebRecID", kCodeWidth), datetime("webrecdate"),
                                    text("WebRecTo", kNameWidth), text("WebRecEmail", kNameWidth),
                                    text("WebRecSubject", kNameWidth), text("SUBID", kCodeWidth)}));
}

TableDef attachlog() {
  return by_submission(keyed_table("ATTACHLOG", "AttachID",
                                   {text("AttachID", kCodeWidth), text("SubId", kCodeWidth),
                                    text("AttachName", kNameWidth), text("AttachPath", kNameWidth),
                                    text("DWGNO", kDocNoWidth), text("SHEETNO", kSheetWidth),
                                    text("REVD", kSheetWidth), text("PROJECT", kProjectWidth),
                                    // Made up front: a log without it loses the first attachments' type.
                                    text("DOCTYPE", 50)}),
                       "SubId");
}

TableDef resultslog() {
  return by_submission(keyed_table(
      "RESULTSLOG", "ResultID",
      {text("ResultID", kCodeWidth), text("ResultTo", kNameWidth), text("ResultEmail", kNameWidth),
       text("ResultSubject", kNameWidth), datetime("ResultDate"), memo("ResultComment"),
       text("SUBID", kCodeWidth), text("TYPE", kCodeWidth)}));
}

TableDef trackingcolumns() {
  return plain_table("TRACKINGCOLUMNS", {long_int("COLUMNNO"), text("COLUMNHEADING", kNameWidth),
                                         text("COLUMNFIELD", kCodeWidth), integer("COLUMNWIDTH")});
}

}  // namespace

void register_tables(platform::db::SchemaRegistry& schema) {
  const TableDef* register_table = schema.table_def("MAIN", "NEWMAIN");
  if (!register_table) throw std::logic_error("the server tables need the register's NEWMAIN");
  schema.add_tables("VEXRA", {generalsettings(), emailsettings(), counters(), templates(), submap(), attachmap(),
                              submissionlog(), trackinglog(),
                              mail_log("TRACKLOGOUT", "TrackOutID", "MailTo"), mail_log("CHASELOG", "ChaseID", "MailTo"),
                              dvmaindefaults(*register_table), workflowrules(), errorlog(), reclog(), webreceipt(),
                              attachlog(), resultslog(), trackingcolumns()});
}

}  // namespace vexra::store
