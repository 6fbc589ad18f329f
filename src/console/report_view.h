// The submission report: the submissions received within a number of days, or those whose
// Sub ID holds a search text, latest first and one page at a time; the per-submission pages
// are the log views of one Sub ID. The page remembers the Sub ID the operator chose and the
// toolbar acts on that one, whatever the list shows after a relist.
//
// Calls:
//   "report.open"    {} -> {"days": ["1" ... "60", "365", "730"],
//                           "pages": [{"caption", "log"}] for the per-submission pages}
//   "report.find"    {"days": n, "search": text, "offset", "limit"} -> the page (grid_json).
//                    days > 0 lists by date, else by Sub ID. A database failure is logged and
//                    shown in a box, and answers the header alone.
//   "report.confirm" {"action": "ARCHIVE" | "DELETE" | "BC-REG", "subId"} -> {"proceed"}:
//                    the boxes a toolbar action asks before it starts.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "console/api.h"
#include "console/grid_page.h"
#include "core/db_context.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::console {

inline constexpr const char* kReportHeader =
    "<Sub ID|<BC-Ref|<From|N.o.A|<Date Rec|<Subject|<Rec Ref|<E-Addr|<Message|<Web Ref.|";

// "1" to count, then "365" and "730".
std::vector<std::string> subFillDaysList(int count);

// The first and last moment listed for `days` days at `now`: midnight at the start of the day
// `days` days ago, and midnight at the start of tomorrow (both included).
struct DateSpan {
  platform::db::DateTime from, to;
};
DateSpan days_span(const platform::db::DateTime& now, int days);

// One page of the listing; failures are returned, not logged.
Result<GridPage> subDisplaySubmissionReport(const core::DbContext& dbs, std::int64_t days, const std::string& search_text,
                                            const PageRange& range);

void register_report_calls(ApiTable& table);

}  // namespace vexra::console
