/*
 * Serves one page of an activity log to the console. "logs.list" checks its arguments,
 * find_log_view picks the table's fixed definition from views(), and read_log_view turns that
 * definition into a PagedQuery for read_page. Each definition names the columns shown, the date
 * column that orders the rows, the key column that breaks ties, and the Sub ID column that narrows
 * a page to one submission. A failed read is written to the status log under the view's procedure
 * name before the error goes back to the page.
 */
#include "console/log_views.h"

#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/server.h"
#include "store/submission_log.h"

namespace vexra::console {

namespace db = platform::db;

namespace {

using F = CellForm;

// One definition per log table, built once on the first call and kept for the life of the process,
// so the pointers find_log_view hands out stay valid. The last field indexes the cells from 0: in
// RECLOG, 7 is SUBRECCOMMENT, the eighth cell. SUBMISSIONLOG has no filter column, so a Sub ID
// never narrows it. ATTACHLOG has no sort column, so its rows are ordered by ATTACHID alone.
const std::vector<LogViewDef>& views() {
  static const std::vector<LogViewDef> all = {
      {"SUBMISSIONLOG", "DisplaySubLog", nullptr, "MAILDATE", "SUBID",
       "<Sub ID|<Bc-Ref|<From|NOA|<Date Rec|<Subject|<Rec Ref|<E-Addr|<Message|<LGPRef.|<Approved|<Complete|",
       {{"SUBID"}, {"BCREF"}, {"MAILFROM"}, {"NUMDOCS", F::whole}, {"MAILDATE", F::date}, {"MAILSUBJECT"},
        {"RECEIPTREF"}, {"MAILADDRESS"}, {"MAILTEXT", F::clean}, {"LGPREF"}, {"SUBAPPROVED", F::yes_no},
        {"SUBCOMPLETE", F::yes_no}},
       -1},
      {"RECLOG", "subDisplayRecLog", "SUBID", "SUBRECDATE", "SUBRECID",
       "<SubRec ID|<SubID|<LGPref|<To|<Email|<Date|<Subject|<Comment|",
       {{"SUBRECID"}, {"SUBID"}, {"LGPREF"}, {"RECTO"}, {"RECEMAIL"}, {"SUBRECDATE", F::date}, {"RECSUBJECT"},
        {"SUBRECCOMMENT"}},
       7},
      {"ATTACHLOG", "subDisplayAttachLog", "SUBID", nullptr, "ATTACHID",
       "<Attch.ID|<SubID|<AttachName|<File|<DctNo|<Sht|<Rev|Project|",
       {{"ATTACHID"}, {"SUBID"}, {"ATTACHNAME"}, {"ATTACHPATH"}, {"DWGNO"}, {"SHEETNO"}, {"REVD"}, {"PROJECT"}},
       -1},
      {"TRACKINGLOG", "subDisplayTrackingLog", "MAILSUBID", "MAILDATE", "TRACKID",
       "<SubID|<TrackID|<Req.Date|<From|<Subject|<Email|<Message|",
       {{"MAILSUBID"}, {"TRACKID"}, {"MAILDATE", F::date}, {"MAILFROM"}, {"MAILSUBJECT"}, {"MAILADDRESS"},
        {"MAILTEXT"}},
       6},
      {"TRACKLOGOUT", "subDisplayTrackOutLog", "MAILSUBID", "MAILDATE", "TRACKOUTID",
       "<SubID|<Track.Rec.ID|<Send.Date|<To|<Subject|<Email|<Message|",
       {{"MAILSUBID"}, {"TRACKOUTID"}, {"MAILDATE", F::date}, {"MAILTO"}, {"MAILSUBJECT"}, {"MAILADDRESS"},
        {"MAILTEXT"}},
       6},
      {"CHASELOG", "subDisplayChaseLog", "MAILSUBID", "MAILDATE", "CHASEID",
       "<SubID|<Chase.ID|<Send.Date|<To|<Subject|<Email|<Message|",
       {{"MAILSUBID"}, {"CHASEID"}, {"MAILDATE", F::date}, {"MAILTO"}, {"MAILSUBJECT"}, {"MAILADDRESS"},
        {"MAILTEXT"}},
       6},
      {"ERRORLOG", "subDisplayErrorLog", "SUBID", "ERRORTIME", "ERRORID",
       "<SubID|<Err.ID|<Err.Type|<Err.Time|<Err.Description|<Err.Action|",
       {{"SUBID"}, {"ERRORID"}, {"ERRORTYPE"}, {"ERRORTIME", F::date}, {"ERRORDESCRIPTION"}, {"ERRORACTION"}},
       -1},
      {"RESULTSLOG", "subDisplayResultsLog", "SUBID", "RESULTDATE", "RESULTID",
       "<SubID|<ResultID|<Result.Date|<To|<Subject|<Email|<Message|",
       {{"SUBID"}, {"RESULTID"}, {"RESULTDATE", F::date}, {"RESULTTO"}, {"RESULTSUBJECT"}, {"RESULTEMAIL"},
        {"RESULTCOMMENT"}},
       6},
      {"WEBRECEIPT", "subDisplayWebReceiptLog", "SUBID", "WEBRECDATE", "WEBRECID",
       "<SubID|<Web.Rec.ID|<Send.Date|<Sent To|<Subject|<Email|",
       {{"SUBID"}, {"WEBRECID"}, {"WEBRECDATE", F::date}, {"WEBRECTO"}, {"WEBRECSUBJECT"}, {"WEBRECEMAIL"}},
       -1},
  };
  return all;
}

}  // namespace

// The name is upper-cased before the comparison, so "reclog" and "RecLog" both find the RECLOG
// definition; every stored table name is upper case.
const LogViewDef* find_log_view(std::string_view table) {
  const std::string name = platform::text::ascii_upper(std::string(table));
  for (const LogViewDef& v : views())
    if (name == v.table) return &v;
  return nullptr;
}

Result<GridPage> read_log_view(const core::DbContext& dbs, const LogViewDef& view, const std::string& sub_id,
                               const PageRange& range) {
  // Only the submission log goes through store::upgrade_bcref_column before it is opened; its
  // cells include BCREF.
  if (std::string_view(view.table) == "SUBMISSIONLOG") store::upgrade_bcref_column(dbs);
  auto t = core::OpenDBTable(dbs, view.table, "VEXRADB");
  if (!t) return t.error();
  PagedQuery q;
  q.header = view.header;
  q.cells = view.cells;
  q.range = range;
  // A null sort column is passed on as "", so latest_first orders by the key column only.
  q.order_by = latest_first(view.sort_column ? view.sort_column : "", view.key_column);
  // An empty sub_id adds no WHERE clause. The Sub ID is bound as a parameter, and only the quoted
  // column name goes into the SQL text.
  if (view.filter_column && !sub_id.empty()) {
    q.where = db::quote_ident(view.filter_column) + " = ?";
    q.params.emplace_back(sub_id);
  }
  return read_page(*t, q);
}

void register_logs_calls(ApiTable& table) {
  table.add("logs.list", [](Server& server, const Json& args) -> Result<Json> {
    auto log = string_arg(args, "log");
    if (!log) return log.error();
    const LogViewDef* view = find_log_view(*log);
    if (!view) return Error(Errc::invalid_argument, "no log view of the table '" + *log + "'");
    auto sub_id = string_arg(args, "subId");
    if (!sub_id) return sub_id.error();
    auto range = page_range_arg(args);
    if (!range) return range.error();
    auto page = read_log_view(server, *view, *sub_id, *range);
    if (!page) {
      core::log_failure(server, view->procedure, page.error());
      return page.error();
    }
    Json out = grid_json(*page);
    // A -1 goes out as JSON null; any other index goes out as a number.
    out["wide"] = view->wide_column < 0 ? Json(nullptr) : Json(view->wide_column);
    return out;
  });
}

}  // namespace vexra::console
