// Receipts that a failure kept from going out (the mail server down or refusing for now, the
// receipt document not made) stay in RECLOG marked as not sent; a later submissions check
// sends each of them again under its own receipt ID, so a receipt is never sent under two.
// One that no try can deliver is marked so and left (see receipt_awaits_sending).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/db_context.h"
#include "mail/send_session.h"

namespace vexra::mail {
struct Server;
}
namespace vexra::store {
struct SubmissionRecord;
}

namespace vexra::mail {

// Sends every receipt waiting in RECLOG through `session`. A receipt that goes out has its
// row rewritten without the mark; one that fails again keeps it. A failed look-up is logged.
// site_address, when given, fills the site address a receipt shows from the submission table.
void send_pending_receipts(Server& server, MailSession& session,
                           const std::function<void(Server&, store::SubmissionRecord&)>& site_address);

// The ID of a receipt of `sub_id` already in RECLOG (sent or waiting), "" when there is none;
// nullopt when that cannot be told (logged).
std::optional<std::string> receipt_of(const core::DbContext& dbs, const std::string& sub_id);

// Whether a website confirmation of `sub_id` went out (its WEBRECEIPT row); nullopt when that
// cannot be told (logged).
std::optional<bool> has_website_confirmation(const core::DbContext& dbs, const std::string& sub_id);

}  // namespace vexra::mail
