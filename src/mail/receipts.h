// The two acknowledgements of a filed submission: the receipt to the applicant (or the
// agent), a text mail with a filled copy of the HTML receipt template attached, logged in
// RECLOG; and the confirmation to the submission website, logged in WEBRECEIPT.
#pragma once

#include <string>
#include <vector>

#include "mail/send_session.h"
#include "store/receipt_logs.h"
#include "store/submission_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Text appended to a RECLOG comment when the receipt mail did not go out.
inline constexpr const char* kNotSentMark = store::kNotSentMark;

// The receipt's mail body after OrganisationName: ReceiptText with [SUBID] [BCID] [SUBPPREF]
// [PPREF] [CREATEDATE] [LOC_ADD1]..[LOC_ADD4] [LOC_POSTCODE] [LGP-REF] replaced (any case).
std::string receipt_text(Server& server, const store::SubmissionRecord& record);

// The ReceiptRecord of a submission under receipt ID `receipt_id` (recipient, subject, body).
store::ReceiptRecord make_receipt_record(Server& server, const store::SubmissionRecord& record,
                                         const std::string& receipt_id);

// How far a receipt got.
enum class ReceiptOutcome {
  not_made,    // no receipt ID could be drawn, or no RECLOG row could be written: nothing sent
  not_mailed,  // the RECLOG row is written, the mail did not go out (its comment says why)
  mailed,
};

// Sets record.ReceiptRef to a new RECEIPT ID, fills a copy of the SUBRECTEMPLATE file at
// <CENTRALPATH>/RECEIPTS/<Sub ID>_<receipt ID><format> (so earlier receipts stay), and, when
// SendReceipts is on and there is an address, mails it through `session` with the
// ForwardReceiptsTo and NOTIFY copies. A receipt whose file could not be made or filled, or
// whose template is missing, is not sent. The RECLOG row is written in every case, and
// before the mail goes (no row, no mail); a receipt that did not go out has kNotSentMark and
// the reason as the comment's last line, and a failure also makes an error-log entry and an
// error line naming the Sub ID. A failure no later try can change (an address that is no
// mail address, the server refusing the recipient for good) says so at the end of its
// reason, and is never sent again. ReceiptRef is set also for a receipt that is not made: only
// a caller told otherwise may store it.
ReceiptOutcome SendReceipt(Server& server, MailSession& session, store::SubmissionRecord& record);

// SendReceipt after its ID is drawn: the receipt `receipt_id` of `record` made, mailed and its
// RECLOG row (re)written. Sending a receipt again under its own ID rewrites its row.
// `failed_tries` counts the earlier tries of a waiting receipt that failed (failed_tries_of
// its row): the first failure is reported in full and says that the receipt will be tried
// again; a later one that is not for good writes one line to the daily log and nothing more,
// and a receipt sent after failed tries says so there, with their number.
ReceiptOutcome deliver_receipt(Server& server, MailSession& session, const store::SubmissionRecord& record,
                               const std::string& receipt_id, int failed_tries = 0);

// Whether a RECLOG comment says its receipt did not go out through a failure that a later
// try may mend (the mail server down or refusing for now, the document not made), rather
// than by the settings or for good: such a receipt is sent again by a later check. A
// refusal that an earlier version marked for good although the server's answer does not
// say the address is wrong waits too, as does a receipt given up for an address (the row's
// RecEmail, `address`) that is one once the white space around it is dropped.
bool receipt_awaits_sending(const std::string& comment, const std::string& address);

// How many tries of a waiting receipt have failed, by its RECLOG comment: 0 for one that
// none has (or that was given up for good, or cut short before any failed); a failure an
// earlier version wrote without its count counts as one.
int failed_tries_of(const std::string& comment);

// Mails the website (ConfirmWebsiteName/Email) OrganisationName and the status lines, one per
// line, under the subject LGPRef, through `session` or, without one, from the INFORMATION
// mailbox. A WEBREC ID is drawn on every call. Only a confirmation that went out gets its
// WEBRECEIPT row; one that did not gets an error-log entry instead. Returns whether it went out.
bool SendWebsiteConfirmation(Server& server, const store::SubmissionRecord& record,
                             const std::vector<std::string>& lines, MailSession* session);

}  // namespace vexra::mail
