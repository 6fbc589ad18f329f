/*
 * Loads the single GENERALSETTINGS row into server.store.general and builds a submission's working
 * folder from it. LoadGeneralSettings first makes sure the table exists. read_first_row then
 * queries it, adds any late columns the result lacks and queries again. read_row copies the first
 * row field by field through FieldReader, with every text trimmed. TEMPDIR falls back to the
 * system temporary folder after each load, and submission_work_folder uses it when it joins
 * TEMPDIR, "VEXRA" and the Sub ID.
 */
#include "store/general_settings.h"

#include "core/schema_upkeep.h"
#include "platform/text/case.h"
#include "store/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/text/safe_name.h"
#include "store/row_io.h"

namespace fs = std::filesystem;

namespace vexra::store {

using platform::text::trim_blanks;

namespace {

constexpr const char* kTable = "GENERALSETTINGS";
constexpr const char* kWhere = "LoadGeneralSettings";

// Describes a column that an older table may lack: its name, type, size and attribute value, as
// passed to fnDoesFieldExist.
struct LateColumn {
  const char* name;
  const char* type;
  int size;
  int attributes;
};
constexpr LateColumn kLateColumns[] = {
    {"NOTIFY", "STRING", 60, 3},      {"DvBcIdField", "STRING", 30, 3}, {"BadEmailsTo", "STRING", 60, 3},
    {"LGPREFFIELD", "STRING", 30, 3}, {"PAYMENTTEXT", "MEMO", 0, 0},
};

void read_row(Server& server, const platform::db::Row& row, GeneralSettings& g) {
  FieldReader r(server, row, kWhere);
  // A named flag for the trim argument of every text read below.
  const bool trim = true;
  r.text("SUBSROOTDIR", g.SUBSROOTDIR, trim);
  r.text("TEMPDIR", g.TEMPDIR, trim);
  r.text("VEXRASUBTABLE", g.VEXRASUBTABLE, trim);
  r.text("SUBMISSIONFILE", g.SUBMISSIONFILE, trim);
  r.flag("SUBFILEHASDESC", g.SUBFILEHASDESC);
  r.text("ATTACHFILENAME", g.ATTACHFILENAME, trim);
  r.flag("ATTACHFILEHASDESC", g.ATTACHFILEHASDESC);
  r.text("DEFAULTPROJECT", g.DEFAULTPROJECT, trim);
  r.text("ForwardReceiptsTo", g.ForwardReceiptsTo, trim);
  r.flag("AutoTempDelete", g.AutoTempDelete);
  r.flag("SendReceipts", g.SendReceipts);
  r.text("ReportErrorsTo", g.ReportErrorsTo, trim);
  r.flag("RegisterInDocvane", g.RegisterInDocvane);
  r.text("ReceiptText", g.ReceiptText, trim);
  r.flag("FileNamesTruncated", g.FileNamesTruncated);
  r.text("SubFrom", g.SubFrom, trim);
  r.text("SubFromEmail", g.SubFromEmail, trim);
  r.text("DvSubIDField", g.DvSubIDField, trim);
  r.text("ConfirmWebsiteName", g.ConfirmWebsiteName, trim);
  r.text("ConfirmWebsiteEmail", g.ConfirmWebsiteEmail, trim);
  r.flag("SendResults", g.SendResults);
  r.flag("SendWebsiteReceipts", g.SendWebsiteReceipts);
  r.flag("SendWebSiteResults", g.SendWebSiteResults);
  r.text("TrackText", g.TrackText, trim);
  r.text("ApproveText", g.ApproveText, trim);
  r.text("RejectText", g.RejectText, trim);
  r.text("PromptText", g.PromptText, trim);
  r.text("OverdueText", g.OverdueText, trim);
  r.text("PaymentText", g.PaymentText, trim);
  r.text("PromptTime", g.PromptTime, trim);
  r.flag("PromptEnabled", g.PromptEnabled);
  r.text("DvBcIDField", g.DvBcIDField, trim);
  r.text("LGPREFField", g.LGPREFField, trim);
  r.text("BADEMAILSTO", g.BADEMAILSTO, trim);
  r.text("NOTIFY", g.NOTIFY, trim);
}

// The first row, or nullopt for an empty table. Missing late columns are added first.
Result<std::optional<platform::db::Row>> read_first_row(const core::DbContext& dbs) {
  auto t = open_vexra_table(dbs, kTable);
  if (!t.ok()) return t.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted());
  if (!rows.ok()) return rows.error();
  bool complete = true;
  // A single missing name is enough for the add step to run over all five entries, including those
  // already present.
  for (const auto& c : kLateColumns) {
    // A result with no column set counts as lacking every late column.
    if (!rows->columns || !rows->columns->index_of(c.name)) complete = false;
  }
  if (!complete) {
    for (const auto& c : kLateColumns) {
      core::fnDoesFieldExist(dbs, "VEXRA", kTable, c.name, c.type, c.size, true, c.attributes);
      // Each late column is also set to allow zero-length text.
      core::fnSetFieldProperty(dbs, "VEXRA", kTable, c.name, "Jet OLEDB:Allow Zero Length", true);
    }
    // The table is queried again so that the returned row carries the columns just added.
    rows = t->conn().query("SELECT * FROM " + t->quoted());
    if (!rows.ok()) return rows.error();
  }
  // An empty table is not an error; the caller then keeps the settings it already had.
  if (rows->empty()) return std::optional<platform::db::Row>{};
  return std::optional<platform::db::Row>{rows->rows.front()};
}

std::string system_temp_folder(const Server& server) {
  // A TMPDIR made only of blanks counts as unset and gives "/tmp".
  std::string tmp(trim_blanks(server.getenv("TMPDIR")));
  return tmp.empty() ? "/tmp" : tmp;
}

}  // namespace

void LoadGeneralSettings(Server& server) {
  GeneralSettings& g = server.store.general;
  // Creates the table when it is absent, so a first run reads an empty table instead of failing.
  core::DoesTableExist(server, "VEXRA", kTable, true);
  auto row = read_first_row(server);
  // A failed read is logged and the current settings are kept; TEMPDIR below still gets its
  // default.
  if (!row.ok()) {
    core::log_failure(server, kWhere, row.error());
  } else if (*row) {
    read_row(server, **row, g);
  }
  // Whatever happened above, work folders never land at the file-system root.
  if (g.TEMPDIR.empty()) g.TEMPDIR = system_temp_folder(server);
}

Result<fs::path> submission_work_folder(const GeneralSettings& settings, const std::string& sub_id) {
  std::string root(trim_blanks(settings.TEMPDIR));
  if (root.empty()) return Error(Errc::invalid_argument, "no temporary folder is set (TEMPDIR)");
  // The Sub ID becomes a path component, so one that is not a plain name is refused before any
  // path is built.
  if (!platform::text::is_safe_name(sub_id)) {
    return Error(Errc::refused, "'" + sub_id + "' is not a plain Sub ID");
  }
  // For example, TEMPDIR "/var/tmp" and Sub ID "S123" give /var/tmp/VEXRA/S123.
  return fs::path(root) / "VEXRA" / sub_id;
}

}  // namespace vexra::store
