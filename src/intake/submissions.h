// The e-submission road: one Lodgeport mail from the Inbox to a filed, registered, logged and
// receipted submission.
//
// Outcomes of one mail:
//  refused     subject not "{...}" after trimming, or (UNIQUEGUID) its tag already recorded
//              for a registered submission: left in the Inbox, nothing written.
//  registered  spreadsheet and attachment documents filed, SUBMISSIONLOG row, mail to
//              "Lodgeport Success", receipt (its reference stored in the row).
//  invalid     detail file or list missing or unreadable, no project, an archive that could
//              not be expanded, or the filing stopped: error row, SUBMISSIONLOG row marked
//              kNotRegistered, mail to "Lodgeport Failure", no receipt.
// With [FILEMESSAGES] off the mail is not moved; with [DELETE] on it is then deleted. A mail
// is deleted only when no move was asked for: a failed move leaves it in the Inbox.
#pragma once

#include <string>
#include <vector>

#include "intake/attachment_record.h"
#include "mail/send_session.h"
#include "platform/mailbox/message.h"
#include "platform/result.h"
#include "store/field_maps.h"

namespace vexra::core {
struct Server;
}

namespace vexra::intake {

inline constexpr const char* kSuccessFolder = "Lodgeport Success";
inline constexpr const char* kFailureFolder = "Lodgeport Failure";
// The ReceiptRef of a SUBMISSIONLOG row whose mail was not registered.
inline constexpr const char* kNotRegistered = "NOT REGISTERED";

// Whether SUBMISSIONLOG holds a registered submission whose portal reference (LGPREF) or
// subject tag (MailSubject) is `tag`. A failed look-up is logged and answers false.
bool DoesSubmissionExist(core::Server& server, const std::string& tag);

// Positions (1..) of the attachments named tag.CSV, tag.INV and tag.XML (any case; a later
// one wins). Outputs not found keep what the caller gave them.
void subReturnAttachmentIndexes(const AttachmentRecords& attachments, const std::string& tag, int& csv, int& inv,
                                int& xml);

// Moves the mail into the folder directly under the store's root (made when missing).
// Failures are logged ("MOVETOCDOFOLDER:...") and returned.
Status MOVETOCDOFOLDER(core::Server& server, mail::MailSession& session, const platform::mailbox::Message& message,
                       const std::string& folder);

// Empties the run-time value of every submission field-map entry.
void subClearSubFieldValues(std::vector<store::SubFieldRecord>& map);

// The road of one mail. `profile` is the account the check is logged on to; with
// queue_receipts the receipts go out after the mail is filed (the check always asks so).
void subActionSubmissions(core::Server& server, mail::MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts);

}  // namespace vexra::intake
