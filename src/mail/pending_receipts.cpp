/*
 * Finds receipts in RECLOG that still wait to be sent and hands each back to deliver_receipt under
 * the receipt ID it already has. It also answers per-submission look-ups in RECLOG and WEBRECEIPT.
 * waiting_receipts lets SQL narrow the rows, then decides each row from its comment and address
 * and reads its failed-try count. send_pending_receipts loads the submission each row names before
 * redelivering it. row_of is the single-column look-up behind receipt_of and
 * has_website_confirmation; it keeps "no row" (an empty string) apart from "could not tell"
 * (nullopt).
 */
#include "mail/pending_receipts.h"

#include "core/status_log.h"
#include "core/table_access.h"
#include "mail/receipts.h"
#include "mail/server.h"
#include "platform/db/sql.h"
#include "store/receipt_logs.h"
#include "store/submission_log.h"

namespace vexra::mail {

namespace db = platform::db;

namespace {

struct Waiting {
  std::string receipt_id, sub_id;
  int failed_tries = 0;
};

Result<std::vector<Waiting>> waiting_receipts(const core::DbContext& dbs) {
  auto t = core::OpenDBTable(dbs, "RECLOG", "VEXRA");
  if (!t) return t.error();
  // The condition as the table's index of unsent receipts has it, so that the index answers.
  auto rows = t->conn().query("SELECT " + db::quote_ident("SubRecID") + " AS i, " + db::quote_ident("SUBID") +
                              " AS s, " + db::quote_ident("SubRecComment") + " AS c, " +
                              db::quote_ident("RecEmail") + " AS e FROM " + t->quoted() +
                              " WHERE " + store::unsent_receipts_condition());
  if (!rows) return rows.error();
  std::vector<Waiting> out;
  for (const auto& r : *rows) {
    const std::string comment = r.text("c");
    // The SQL condition only narrows the rows; receipt_awaits_sending makes the final choice. It
    // drops a switched-off or address-less receipt, and it drops one marked " - not tried again"
    // unless that mark no longer holds. A row cut short on its first try yields 0 tries, so its
    // next failure is reported in full.
    if (receipt_awaits_sending(comment, r.text("e"))) out.push_back({r.text("i"), r.text("s"), failed_tries_of(comment)});
  }
  return out;
}

}  // namespace

void send_pending_receipts(Server& server, MailSession& session,
                           const std::function<void(Server&, store::SubmissionRecord&)>& site_address) {
  auto waiting = waiting_receipts(server);
  if (!waiting) {
    core::log_error_line(server, "send_pending_receipts:" + waiting.error().message);
    return;
  }
  for (const auto& w : *waiting) {
    std::string sub_id = w.sub_id, bc_ref;
    store::SubmissionRecord record;
    if (!store::LoadSubLog(server, sub_id, record, bc_ref).ok()) {
      core::log_error_line(server, "send_pending_receipts:receipt " + w.receipt_id + " names no logged submission " +
                                       w.sub_id);
      continue;
    }
    // This runs before delivery because make_receipt_record copies LocAdd1..LocAdd4 and
    // LocPostcode from the record into the receipt.
    if (site_address) site_address(server, record);
    core::log_line(server, record.SubID + ":Sending receipt " + w.receipt_id + ", which did not go out before");
    // No new ID is drawn, unlike SendReceipt. When failed_tries is above 0, deliver_receipt treats
    // the earlier failure as reported and logs a further failure only as a daily line.
    deliver_receipt(server, session, record, w.receipt_id, w.failed_tries);
  }
}

namespace {

// The value of `column` in a row of `table` for `sub_id`, "" without one; nullopt when that
// cannot be told (logged).
std::optional<std::string> row_of(const core::DbContext& dbs, const char* where, const char* table, const char* column,
                                  const std::string& sub_id) {
  auto t = core::OpenDBTable(dbs, table, "VEXRA");
  if (!t) return std::nullopt;
  auto row = t->conn().query_one("SELECT " + db::quote_ident(column) + " AS x FROM " + t->quoted() + " WHERE " +
                                     db::quote_ident("SUBID") + " = ?",
                                 {sub_id});
  if (!row) {
    core::log_error_line(dbs, std::string(where) + ":" + row.error().message);
    return std::nullopt;
  }
  // When query_one finds no row, this gives "" rather than nullopt, so callers read it as "none".
  return *row ? (*row)->text("x") : std::string();
}

}  // namespace

std::optional<std::string> receipt_of(const core::DbContext& dbs, const std::string& sub_id) {
  return row_of(dbs, "receipt_of", "RECLOG", "SubRecID", sub_id);
}

std::optional<bool> has_website_confirmation(const core::DbContext& dbs, const std::string& sub_id) {
  auto id = row_of(dbs, "has_website_confirmation", "WEBRECEIPT", "WebRecID", sub_id);
  if (!id) return std::nullopt;
  // A row whose WebRecID is empty counts as no confirmation, the same as having no row.
  return !id->empty();
}

}  // namespace vexra::mail
