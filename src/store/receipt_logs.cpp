/*
 * Writes receipt log rows through write_log_row and describes RECLOG's partial index of receipts
 * whose mail did not go out. SaveReceiptLog keeps only the tail of the subject and supplies a
 * shortener for one retry. SaveWebReceiptLog supplies none, so a too-long value there goes
 * straight to the cut to column width.
 */
#include "store/receipt_logs.h"

#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::ascii_iequals;
using platform::text::trim_blanks;

namespace {
// The end of a subject carries the reference and the word "Receipt": that part is kept.
constexpr size_t kSubjectWidth = 50;
}  // namespace

std::string unsent_receipts_condition() {
  return platform::db::quote_ident("SubRecComment") + " LIKE '%" + kNotSentMark + "%'";
}

platform::db::IndexDef unsent_receipts_index() {
  platform::db::IndexDef ix;
  ix.name = "RECLOG_NOT_SENT";
  // Only SubRecID is indexed; the WHERE clause repeats unsent_receipts_condition word for word, so
  // a query must state that same text to use the index.
  ix.columns = {"SubRecID", "SubRecComment"};
  // The same on both engines: an index of the rows that meet the condition.
  ix.sqlite_sql = {"CREATE INDEX IF NOT EXISTS \"{NAME}\" ON {TABLE} (" + platform::db::quote_ident("SubRecID") +
                   ") WHERE " + unsent_receipts_condition()};
  ix.pg_sql = ix.sqlite_sql;
  return ix;
}

Status SaveReceiptLog(const core::DbContext& dbs, ReceiptRecord& r) {
  // Example: a 60-character subject keeps its last 50. The record itself is changed, which is why
  // r is not const.
  r.RecSubject = utf8_right(r.RecSubject, kSubjectWidth);
  // Runs only on value_too_long. It drops one more leading character (50 to 49), rewrites the
  // trimmed RecSubject assignment and always asks for the retry.
  auto shorter_subject = [&r](std::vector<Assignment>& a) {
    r.RecSubject = utf8_right(r.RecSubject, kSubjectWidth - 1);
    for (auto& x : a) {
      if (ascii_iequals(x.column, "RecSubject")) x.value = trim_blanks(r.RecSubject);
    }
    return true;
  };
  return write_log_row(dbs, "SaveReceiptLog", "RECLOG", "SubRecID", r.SubRecID,
                       {{"SubRecComment", r.SubRecComment},
                        {"Subrecdate", r.SubRecDate},
                        {"LGPref", r.LGPRef},
                        {"RecTo", r.RecTo},
                        {"RecEmail", r.RecEmail},
                        {"RecSubject", trim_blanks(r.RecSubject)},
                        {"SUBID", r.SUBID}},
                       shorter_subject);
}

Status SaveWebReceiptLog(const core::DbContext& dbs, const WebReceiptRecord& r) {
  return write_log_row(dbs, "SaveWebReceiptLog", "WEBRECEIPT", "WebRecID", r.WebRecID,
                       {{"webrecdate", r.WebRecDate},
                        {"WebRecTo", r.WebRecTo},
                        {"WebRecEmail", r.WebRecEmail},
                        {"WebRecSubject", r.WebRecSubject},
                        {"SUBID", r.SUBID}});
}

}  // namespace vexra::store
