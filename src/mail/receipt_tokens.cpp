/*
 * Builds the token values of the receipt and tracking documents from one receipt or submission
 * record, and fills a document's text in place. Both Update functions go through fill. fill swaps
 * in FillHtmlTokens' result and logs a failure under the operation's name when the scan stopped at
 * an unclosed token.
 */
#include "mail/receipt_tokens.h"

#include "core/status_log.h"
#include "core/time_text.h"

namespace vexra::mail {

namespace {

void fill(const core::LogContext& ctx, std::string_view operation, std::string& text, const TokenValues& values) {
  HtmlFill f = FillHtmlTokens(text, values);
  text = std::move(f.text);
  if (f.unclosed) core::log_failure(ctx, operation, *f.unclosed);
}

}  // namespace

TokenValues ReturnRecHTMLValue(const store::ReceiptRecord& r) {
  TokenValues v;
  // LGPREF and LGP-REF both carry LGPRef, so templates written with either spelling fill the same
  // way.
  v.set("RECTO", r.RecTo)
      .set("SUBID", r.SUBID)
      .set("SUBRECID", r.SubRecID)
      .set("LGPREF", r.LGPRef)
      .set("LGP-REF", r.LGPRef)
      .set("SUBRECCOMMENT", r.SubRecComment)
      .set("SUBRECDATE", core::general_date(r.SubRecDate))
      .set("SUBRECEMAIL", r.RecEmail)
      .set("RECSUBJECT", r.RecSubject)
      .set("SUBPPREF", r.PPREF)
      .set("BCID", r.BCID);
  // set_site_address adds the five address tokens to v and returns it, so the caller gets the full
  // set.
  return set_site_address(v, r);
}

TokenValues ReturnTrackHTMLValue(const store::SubmissionRecord& r, const std::string& table,
                                 std::chrono::system_clock::time_point now) {
  TokenValues v;
  // Here RECTO is the sender of the submission's mail (MailFrom); on a receipt it is RecTo.
  v.set("RECTO", r.MailFrom)
      .set("SUBID", r.SubID)
      .set("SUBRECID", r.ReceiptRef)
      .set("LGPREF", r.LGPRef)
      .set("SUBCOMMENT", r.MailText)
      .set("SUBDATE", core::general_date(r.MailDate))
      .set("SUBEMAIL", r.MailAddress)
      .set("TRACKDATE", core::long_stamp(now))
      .set_markup("TRACKTABLE", table);
  return v;
}

void UpdateRecHTMLString(const core::LogContext& ctx, std::string& text, const store::ReceiptRecord& record) {
  fill(ctx, "UpdateRecHTMLString", text, ReturnRecHTMLValue(record));
}

void UpdateTrackHTMLString(const core::LogContext& ctx, std::string& text, const store::SubmissionRecord& record,
                           const std::string& table) {
  // TRACKDATE comes from the context's clock, so a fixture can fix its value.
  fill(ctx, "UpdateTrackHTMLString", text, ReturnTrackHTMLValue(record, table, ctx.env.now()));
}

}  // namespace vexra::mail
