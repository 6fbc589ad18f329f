/*
 * Serves the console's submission report calls. "report.open" needs no database; "report.find"
 * checks its days, search and paging arguments and reads one page of SUBMISSIONLOG through
 * subDisplaySubmissionReport; "report.confirm" decides whether a toolbar action may start, asking
 * the operator through message boxes where needed. The listing takes one of two paths: a date
 * window from days_span when days is above zero, or a case-insensitive Sub ID search otherwise.
 * Listing failures come back as errors and are turned into a log entry, a box and an empty page
 * only in find_submissions.
 */
#include "console/report_view.h"

#include <chrono>

#include "core/status_log.h"
#include "core/table_access.h"
#include "core/time_text.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/server.h"
#include "store/submission_log.h"

namespace vexra::console {

namespace db = platform::db;
namespace ui = platform::ui;

namespace {

// Farther back than any installation has run; a larger count is a caller's mistake.
constexpr std::int64_t kMaxDays = 100000;

using F = CellForm;

// Ten cells, one for each field of kReportHeader and in the same order; NUMDOCS is read as a whole
// number and MAILDATE as a date. The vector is built once, on the first call.
const std::vector<CellDef>& report_cells() {
  static const std::vector<CellDef> cells = {
      {"SUBID"},       {"BCREF"},      {"MAILFROM"},    {"NUMDOCS", F::whole}, {"MAILDATE", F::date},
      {"MAILSUBJECT"}, {"RECEIPTREF"}, {"MAILADDRESS"}, {"MAILTEXT"},          {"LGPREF"}};
  return cells;
}

struct InfoPage {
  const char* caption;
  const char* log;
};

// The per-submission pages under the list, in page order.
constexpr InfoPage kInfoPages[] = {
    {"AttachMents", "ATTACHLOG"},     {"Receipt", "RECLOG"},           {"Tracking Requests", "TRACKINGLOG"},
    {"Tracking Responses", "TRACKLOGOUT"}, {"Workfllow Prompts", "CHASELOG"}, {"Website Receipts", "WEBRECEIPT"},
    {"Result Actions", "RESULTSLOG"}};

Result<Json> open_report(Server&, const Json&) {
  Json pages = Json::array();
  // Each page carries the log table it views, so the page can open that log for the chosen Sub ID.
  for (const InfoPage& p : kInfoPages) pages.push_back(Json{{"caption", p.caption}, {"log", p.log}});
  return Json{{"days", subFillDaysList(60)}, {"pages", pages}};
}

Result<Json> find_submissions(const core::DbContext& dbs, const Json& args) {
  auto days = whole_arg(args, "days", 0);
  if (!days) return days.error();
  // The cap keeps days small enough for the int cast in subDisplaySubmissionReport. Zero or a
  // negative count is not refused: it lists by search text instead.
  if (*days > kMaxDays) return Error(Errc::invalid_argument, "days must not exceed " + std::to_string(kMaxDays));
  auto search = string_arg(args, "search");
  if (!search) return search.error();
  auto range = page_range_arg(args);
  if (!range) return range.error();
  auto page = subDisplaySubmissionReport(dbs, *days, *search, *range);
  if (page) return grid_json(*page);
  // The page still gets an answer. The header and the requested range are returned with no rows,
  // so the grid draws empty instead of failing the call.
  core::log_failure(dbs, "subDisplaySubmissionReport", page.error());
  dbs.host().message_box({"Failed to get information from Database ", "", ui::Icon::exclamation});
  GridPage empty;
  empty.header = kReportHeader;
  empty.range = *range;
  return grid_json(empty);
}

// The back-office reference stored for the submission ("" when it has none or no row).
Result<std::string> stored_bc_ref(const core::DbContext& dbs, const std::string& sub_id) {
  store::upgrade_bcref_column(dbs);
  auto t = core::OpenDBTable(dbs, "SUBMISSIONLOG", "VEXRADB");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT " + db::quote_ident("BCREF") + " FROM " + t->quoted() + " WHERE " +
                                     db::quote_ident("SUBID") + " = ?",
                                 {sub_id});
  if (!row) return row.error();
  // A Sub ID with no row is treated like one with no reference.
  if (!*row) return std::string();
  // Trimming makes a column holding only blanks count as no reference, so BC-REG then goes ahead
  // without asking.
  return std::string(platform::text::trim_blanks((*row)->text("BCREF")));
}

Result<Json> confirm_action(const core::DbContext& dbs, const Json& args) {
  auto action = string_arg(args, "action");
  if (!action) return action.error();
  auto sub_id = string_arg(args, "subId");
  if (!sub_id) return sub_id.error();
  auto answer = [](bool proceed) { return Json{{"proceed", proceed}}; };
  if (*action == "ARCHIVE" || *action == "DELETE") {
    if (!sub_id->empty()) return answer(true);
    dbs.host().message_box({"Select a sub from the list first", "Vexra Server", ui::Icon::exclamation});
    return answer(false);
  }
  // Only ARCHIVE and DELETE are handled above; any action other than BC-REG is refused as
  // invalid_argument.
  if (*action != "BC-REG") return Error(Errc::invalid_argument, "no report action '" + *action + "'");
  if (sub_id->empty()) {
    dbs.host().message_box({"You need to select a Sub No first", "", ui::Icon::exclamation});
    return answer(false);
  }
  auto bc_ref = stored_bc_ref(dbs, *sub_id);
  if (!bc_ref) {
    core::log_failure(dbs, "BC-REG", bc_ref.error());
    // A failed lookup is logged under "BC-REG" and returned as an error, not as proceed false.
    return bc_ref.error();
  }
  if (bc_ref->empty()) return answer(true);
  ui::Box box{"This application appears to already have a BC-Ref\r\nAre you sure you wish to reprocess it ?", "",
              ui::Icon::question, ui::Buttons::yes_no, 2};
  // The operator's yes lets a submission that already has a reference be registered again; any
  // other answer gives proceed false.
  return answer(dbs.host().message_box(box) == ui::Answer::yes);
}

}  // namespace

// With count 60 this gives 62 entries, "1" through "60", then "365" and "730". With count 0 only
// the last two remain.
std::vector<std::string> subFillDaysList(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(std::to_string(i));
  out.push_back("365");
  out.push_back("730");
  return out;
}

// Only the calendar date of now is used and its time is dropped. For example, now on day D at
// 14:30 with n = 7 gives from = midnight starting D-7 and to = midnight starting D+1. sys_days
// arithmetic carries across month and year ends, so the first of a month minus one day lands on
// the last day of the month before.
DateSpan days_span(const db::DateTime& now, int n) {
  using namespace std::chrono;
  const sys_days today{year_month_day{year{now.year}, month{static_cast<unsigned>(now.month)},
                                     day{static_cast<unsigned>(now.day)}}};
  auto midnight = [](sys_days d) {
    const year_month_day ymd{d};
    return db::DateTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                        static_cast<int>(static_cast<unsigned>(ymd.day()))};
  };
  return {midnight(today - days{n}), midnight(today + days{1})};
}

Result<GridPage> subDisplaySubmissionReport(const core::DbContext& dbs, std::int64_t days, const std::string& search_text,
                                            const PageRange& range) {
  store::upgrade_bcref_column(dbs);
  auto t = core::OpenDBTable(dbs, "SUBMISSIONLOG", "VEXRADB");
  if (!t) return t.error();
  PagedQuery q;
  q.header = kReportHeader;
  q.cells = report_cells();
  q.range = range;
  q.order_by = latest_first("MAILDATE", "SUBID");
  // BETWEEN includes both ends, so a row stamped exactly at midnight starting tomorrow is listed
  // as well.
  if (days > 0) {
    const DateSpan span = days_span(core::local_datetime(dbs.env.now()), static_cast<int>(days));
    q.where = db::quote_ident("MAILDATE") + " BETWEEN ? AND ?";
    q.params = {span.from, span.to};
  } else {
    // Sub IDs are matched without regard to case, as the original engine did.
    q.where = "UPPER(" + db::quote_ident("SUBID") + ") LIKE ? " + std::string(db::kLikeEscapeClause);
    // escape_like makes % and _ typed by the operator match literally. The surrounding % signs
    // match the text anywhere in the Sub ID, and an empty search matches every row.
    q.params = {"%" + db::escape_like(platform::text::ascii_upper(search_text)) + "%"};
  }
  return read_page(*t, q);
}

void register_report_calls(ApiTable& table) {
  table.add("report.open", open_report);
  table.add("report.find", find_submissions);
  table.add("report.confirm", confirm_action);
}

}  // namespace vexra::console
