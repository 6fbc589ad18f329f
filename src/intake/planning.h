// The Planning Portal road: one mail carrying PLANNING.XML (and the cabinets it names) from
// the Inbox to a filed, registered, logged and receipted submission, and the filing of its
// spreadsheet and documents.
//
// Outcomes of one mail:
//  duplicate   (UNIQUEGUID) its tag already recorded: moved to "Lodgeport Failure".
//  registered  spreadsheet <Sub ID>/<PPREF>/A and one document per listed cabinet document
//              filed, SUBMISSIONLOG and ATTACHLOG rows, mail filed under "Lodgeport Success",
//              then the receipt (its reference stored in the row).
//  invalid     PLANNING.XML missing or unreadable, no RefNum, a cabinet that could not be
//              expanded, no project, or the filing stopped: error row, no SUBMISSIONLOG row,
//              mail under "Lodgeport Failure", no receipt.
#pragma once

#include <optional>
#include <string>

#include "docreg/document_record.h"
#include "intake/attachment_set.h"
#include "intake/filing.h"
#include "intake/services.h"
#include "mail/send_session.h"
#include "platform/mailbox/message.h"
#include "store/submission_log.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

// Files the Planning Portal spreadsheet into `doc`: number <Sub ID>/<PPREF>/A, type
// "Planning Application", its title from the proposal description and the sender when the
// defaults give none. Stops as SubcreateXLSubDoc does.
Status subCreateXLPlanDoc(Server& server, IntakeContext& ctx, const std::string& sub_id,
                          docreg::DocumentRecord& doc, const store::SubmissionRecord& sub, const std::string& project,
                          const std::string& storage_path, const std::string& description, const clsAttachment& set);

struct PlanningFiling {
  std::vector<std::string> filed;  // register numbers saved
  int links = 0;                   // folder links made
  std::vector<int> missing, failed;
  std::optional<Error> fault;      // a passing fault that stopped the filing (see file_document)
};

// Files every compressed item with a document number (from an empty record): number
// <Sub ID>/<Dwgno>/<REV>, stored with the extension of its file name. Items without
// associated applications are linked under the spreadsheet; one with applications under the
// first filed item whose drawing type is one of them (none: not linked).
PlanningFiling subRegisterAttachMentClasses(Server& server, IntakeContext& ctx, const std::string& sub_id,
                                            const std::string& project, const std::string& bc_id,
                                            const std::string& storage_path, const docreg::DocumentRecord& sheet,
                                            const clsAttachment& set);

// The road of one Planning Portal mail. `profile` and `queue_receipts` as for the
// e-submission road.
void subActionSubPlanning(Server& server, mail::MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts);

}  // namespace vexra::intake
