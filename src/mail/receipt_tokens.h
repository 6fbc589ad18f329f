// The "[D^:NAME]" tokens of the receipt and tracking documents, filled from one receipt or
// one submission. The scan itself is FillHtmlTokens: one pass, values HTML-escaped.
#pragma once

#include <chrono>
#include <string>

#include "core/status_log.h"
#include "mail/template_tokens.h"
#include "platform/db/value.h"
#include "store/receipt_logs.h"
#include "store/submission_log.h"

namespace vexra::mail {

// LOC_ADD1..LOC_ADD4 and LOC_POSTCODE from a record with the site address fields.
template <class Record>
TokenValues& set_site_address(TokenValues& v, const Record& r) {
  return v.set("LOC_ADD1", r.LocAdd1)
      .set("LOC_ADD2", r.LocAdd2)
      .set("LOC_ADD3", r.LocAdd3)
      .set("LOC_ADD4", r.LocAdd4)
      .set("LOC_POSTCODE", r.LocPostcode);
}

// Receipt tokens: RECTO SUBID SUBRECID LGPREF LGP-REF SUBRECCOMMENT SUBRECDATE SUBRECEMAIL
// RECSUBJECT SUBPPREF BCID LOC_ADD1..LOC_ADD4 LOC_POSTCODE.
TokenValues ReturnRecHTMLValue(const store::ReceiptRecord& record);

// Tracking tokens: RECTO SUBID SUBRECID LGPREF SUBCOMMENT SUBDATE SUBEMAIL TRACKDATE (now, as
// dd/mm/yyyy hh:nn:ss) and TRACKTABLE (the table, placed as markup). No LGP-REF here.
TokenValues ReturnTrackHTMLValue(const store::SubmissionRecord& record, const std::string& table,
                                 std::chrono::system_clock::time_point now);

// Fill `text` in place. A token opening without its "]" ends the fill there (the rest is left
// as it stands) and is logged as an error line of the operation's name.
void UpdateRecHTMLString(const core::LogContext& ctx, std::string& text, const store::ReceiptRecord& record);
void UpdateTrackHTMLString(const core::LogContext& ctx, std::string& text, const store::SubmissionRecord& record,
                           const std::string& table);

}  // namespace vexra::mail
