/*
 * Loads the tracking column list from TRACKINGCOLUMNS and checks the submission log's PPREF
 * column. Rows are read in COLUMNNO order and appended to StoreState::TrackingColumns. Read errors
 * are shown in a message box instead of logged. subCheckSubLogPPRef records in
 * sublog_ppref_unchecked whether PPREF could be checked at all.
 */
#include "store/tracking_columns.h"

#include "core/boxes.h"
#include "core/schema_upkeep.h"
#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

constexpr size_t kMaxColumns = 32768;

void report(const core::DbContext& dbs, const Error& e) {
  core::show_box(dbs.host(), "Error reading Tracking Coumns\r\n" + e.message);
}

}  // namespace

void subLoadTrackingColumns(Server& server) {
  auto& columns = server.store.TrackingColumns;
  auto t = store::open_vexra_table(server, "TRACKINGCOLUMNS");
  if (!t.ok()) return report(server, t.error());
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + db::quote_ident("COLUMNNO"));
  if (!rows.ok()) return report(server, rows.error());
  for (const db::Row& row : *rows) {
    // Once the list holds 32768 entries, loading stops with a report and the remaining rows are
    // dropped.
    if (columns.size() == kMaxColumns) return report(server, Error(Errc::value_too_long, "more than 32768 columns"));
    TrackingColumnRecord c;
    // Position is the list index at append, so COLUMNNO only orders the rows. For example,
    // COLUMNNO 5 and 9 in an empty list give positions 0 and 1.
    c.Position = static_cast<int>(columns.size());
    c.Heading = row.text("COLUMNHEADING");
    c.Field = row.text("COLUMNFIELD");
    if (const db::Value* v = row.find("COLUMNWIDTH")) {
      auto w = store::to_whole(*v, "COLUMNWIDTH", -32768, 32767);
      // A width that cannot be read, or that lies outside the 16-bit range, is reported, and the
      // column is still added with Width as constructed.
      if (w.ok()) c.Width = static_cast<int>(*w);
      else report(server, w.error());
    } else {
      report(server, Error(Errc::missing_column, "'COLUMNWIDTH' no such column"));
    }
    columns.push_back(std::move(c));
  }
}

void subCheckSubLogPPRef(Server& server) {
  auto there = core::ensure_field(server, "VEXRA", "SUBMISSIONLOG", "PPREF", "STRING", 30, true);
  // A lock or a database out of reach left the column unchecked, not missing: checked again
  // before a submission is logged.
  server.store.sublog_ppref_unchecked = !there;
  // The line is logged both when the check failed and when the column is still missing after it.
  if (!there || !*there) core::log_error_line(server, "Failed to add PPREF to Table SUBMISSIONLOG");
  // This runs whatever the outcome above.
  core::fnSetFieldProperty(server, "VEXRA", "SUBMISSIONLOG", "PPREF", "Jet OLEDB:Allow Zero Length", true);
}

}  // namespace vexra::store
