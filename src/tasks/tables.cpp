/*
 * Builds the definitions of the three task tables, using column widths from core's table_widths,
 * and adds them together to the VEXRA database in the schema registry. Task rows are keyed by
 * TASKID, while the document and payment tables are plain tables reached through an index.
 */
#include "tasks/tables.h"

#include "core/tables.h"
#include "platform/db/schema_build.h"

namespace vexra::tasks {

namespace {

using namespace core::table_widths;
using namespace platform::db::build;
using platform::db::TableDef;

TableDef tasklist() {
  // TASKID is the key, so each task appears once in TASKLIST.
  return keyed_table(
      "TASKLIST", "TASKID",
      {text("TASKID", kCodeWidth), text("SUBID", kCodeWidth), datetime("TaskDateTime"),
       text("TaskType", kCodeWidth), text("TaskSubType", kNameWidth)});
}

TableDef taskdoc() {
  // TASKDOC has no key, so one task may have several document rows; they are found through the
  // TASKID index added below.
  TableDef t = plain_table("TASKDOC", {text("TASKID", kCodeWidth), text("DWGNO", kDocNoWidth),
                                       text("SHEETNO", kSheetWidth), text("DBSOURCE", kCodeWidth)});
  t.indexes.push_back(index_on("TASKDOC", {"TASKID"}));
  return t;
}

TableDef payrequestlog() {
  // Payment requests have no key and are looked up by submission, which is why LGP_SUBID is
  // indexed.
  TableDef t = plain_table("PAYREQUESTLOG",
                           {text("LGP_SUBID", kCodeWidth), text("PAYMENTUNIQUEID", kCodeWidth),
                            text("CLIENTNAME", kNameWidth), text("CLIENTEMAIL", kNameWidth),
                            text("APPTYPENAME", kNameWidth), text("PAYMENTNAME", kNameWidth),
                            text("PAYMENTDESC", kNameWidth), currency("PAYMENTVALUE"),
                            datetime("REQUESTDATE"), text("PROCESSSTATUS", kCodeWidth)});
  t.indexes.push_back(index_on("PAYREQUESTLOG", {"LGP_SUBID"}));
  return t;
}

}  // namespace

void register_tables(platform::db::SchemaRegistry& schema) {
  schema.add_tables("VEXRA", {tasklist(), taskdoc(), payrequestlog()});
}

}  // namespace vexra::tasks
