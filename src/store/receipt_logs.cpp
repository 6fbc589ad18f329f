#include "store/receipt_logs.h"

#include "store/server.h"
#include "core/text_routines.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

namespace {
// The end of a subject carries the reference and the word "Receipt": that part is kept.
constexpr size_t kSubjectWidth = 50;
}  // namespace

Status SaveReceiptLog(Server& server, ReceiptRecord& r) {
  r.RecSubject = utf8_right(r.RecSubject, kSubjectWidth);
  auto shorter_subject = [&r](std::vector<Assignment>& a) {
    r.RecSubject = utf8_right(r.RecSubject, kSubjectWidth - 1);
    for (auto& x : a) {
      if (platform::db::iequals(x.column, "RecSubject")) x.value = core::Trim(r.RecSubject);
    }
    return true;
  };
  return write_log_row(server, "SaveReceiptLog", "RECLOG", "SubRecID", r.SubRecID,
                       {{"SubRecComment", r.SubRecComment},
                        {"Subrecdate", r.SubRecDate},
                        {"LGPref", r.LGPRef},
                        {"RecTo", r.RecTo},
                        {"RecEmail", r.RecEmail},
                        {"RecSubject", core::Trim(r.RecSubject)},
                        {"SUBID", r.SUBID}},
                       shorter_subject);
}

Status SaveWebReceiptLog(Server& server, const WebReceiptRecord& r) {
  return write_log_row(server, "SaveWebReceiptLog", "WEBRECEIPT", "WebRecID", r.WebRecID,
                       {{"webrecdate", r.WebRecDate},
                        {"WebRecTo", r.WebRecTo},
                        {"WebRecEmail", r.WebRecEmail},
                        {"WebRecSubject", r.WebRecSubject},
                        {"SUBID", r.SUBID}});
}

}  // namespace vexra::store
