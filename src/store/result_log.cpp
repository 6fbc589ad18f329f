/*
 * Writes one RESULTSLOG row per result mail through write_log_row, keyed by ResultID. No shortener
 * is given, so an overlong text is only cut to its column's width.
 */
#include "store/result_log.h"

#include "store/row_io.h"

namespace vexra::store {

Status SaveResultLog(const core::DbContext& dbs, const ResultRecord& r) {
  return write_log_row(dbs, "SaveResultLog", "RESULTSLOG", "ResultID", r.ResultID,
                       {{"ResultTo", r.ResultTo},
                        {"ResultEmail", r.ResultEmail},
                        {"ResultSubject", r.ResultSubject},
                        {"ResultDate", r.ResultDate},
                        {"ResultComment", r.ResultComment},
                        {"SUBID", r.SUBID},
                        {"TYPE", r.TYPE}});
}

}  // namespace vexra::store
