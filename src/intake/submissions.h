// The e-submission road: one Lodgeport mail from the Inbox to a filed, registered, logged and
// receipted submission.
//
// Outcomes of one mail:
//  refused     subject not "{...}" after trimming, or (UNIQUEGUID) its tag already recorded
//              for a registered submission by another mail: left in the Inbox, nothing written.
//  completed   (UNIQUEGUID) the very mail already registered, met again after a kill: its
//              receipt when none was logged, then "Lodgeport Success".
//  registered  spreadsheet and attachment documents filed, SUBMISSIONLOG row, receipt (its
//              reference stored in the row), mail to "Lodgeport Success".
// The rows of one mail are kept together or not at all. A passing fault leaves the mail in
// the Inbox with nothing of it kept and what it stored removed: a database that cannot be
// held or asked, a full or unwritable temporary or storage folder, a receipt or its
// reference that cannot be written.
//  invalid     no readable sender address, detail file or list missing or unreadable, a
//              listed document not carried or not filed (what was filed is taken back), no
//              project, an archive that could not be expanded, or the filing stopped: error
//              row, SUBMISSIONLOG row marked
//              kNotRegistered, mail to "Lodgeport Failure", no receipt.
// With [FILEMESSAGES] off the mail is not moved; with [DELETE] on it is then deleted. A mail
// is deleted only when no move was asked for: a failed move leaves it in the Inbox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "core/status_log.h"
#include "intake/attachment_record.h"
#include "intake/field_text.h"
#include "intake/server_services.h"
#include "mail/send_session.h"
#include "platform/mailbox/message.h"
#include "platform/result.h"
#include "store/field_maps.h"
#include "intake/submission_rows.h"
#include "store/submission_log.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

inline constexpr const char* kSuccessFolder = "Lodgeport Success";
inline constexpr const char* kFailureFolder = "Lodgeport Failure";
// The ReceiptRef of a SUBMISSIONLOG row whose mail was not registered.
inline constexpr const char* kNotRegistered = "NOT REGISTERED";

// Whether SUBMISSIONLOG holds a registered submission whose portal reference (LGPREF) or
// subject tag (MailSubject) is `tag`. A failed look-up is logged and answers false.
bool DoesSubmissionExist(const core::DbContext& dbs, const std::string& tag);

// The Sub ID of that registered submission; nullopt when there is none; a failed look-up is
// an error (not logged).
Result<std::optional<std::string>> logged_sub_id(const core::DbContext& dbs, const std::string& tag);

// Positions (1..) of the attachments named tag.CSV, tag.INV and tag.XML (any case; a later
// one wins). Outputs not found keep what the caller gave them.
void subReturnAttachmentIndexes(const AttachmentRecords& attachments, const std::string& tag, int& csv, int& inv,
                                int& xml);

// Moves the mail into the folder directly under the store's root (made when missing).
// Failures are logged ("MOVETOCDOFOLDER:...") and returned.
Status MOVETOCDOFOLDER(const core::LogContext& ctx, mail::MailSession& session, const platform::mailbox::Message& message,
                       const std::string& folder);

// Files a handled mail: with [FILEMESSAGES] moved to the failure or success folder (a failed
// move leaves it in the Inbox), else deleted when [DELETE] is on. Logs "About to Delete Mail
// after (un)successfull process" and the Sub ID.
void file_handled_mail(const core::LogContext& ctx, mail::MailSession& session, const platform::mailbox::Message& message,
                       bool failed, const std::string& sub_id);

// Empties the run-time value of every submission field-map entry.
void subClearSubFieldValues(std::vector<store::SubFieldRecord>& map);

// What each intake road holds for the one mail it handles: the mail, the building blocks'
// services and context on the Server, the submission record and its working folder.
class MailRoad {
 protected:
  MailRoad(Server& server, mail::MailSession& session, const platform::mailbox::Message& message);
  ~MailRoad() = default;

  void log(const std::string& line);
  void error(const std::string& line);
  void step(const std::string& text) { log(sub_id_ + text); }  // the Sub ID, then the text

  // Writes attachment `position` (1..) into <work>/received/<position>/ under the safe form
  // of `name`; the path written.
  Result<std::filesystem::path> save_attachment(std::size_t position, const std::string& name);

  // The receipt (its reference then written to the SUBMISSIONLOG row once the receipt is
  // logged) and, when SendWebsiteReceipts is on, the website confirmation. False when the
  // receipt or its reference could not be written (logged): the mail then stays in the
  // Inbox, and the check that meets it again completes it.
  bool send_receipts();
  void confirm_to_website();

  // What a mail whose tag is already logged for a registered submission is.
  enum class Logged { no, this_mail, other_mail, unknown };
  // A rerun meeting the very mail that was logged (received at the logged time) finishes
  // what a kill cut short: the receipt when none was made, else its reference when the row
  // lacks it, and the move to the success folder. Another mail with the same tag is answered
  // other_mail. A look-up that cannot be answered is unknown (logged): the mail stays in the
  // Inbox for a later check, so that nothing is filed twice or lost.
  Logged complete_if_logged(const std::string& tag);

  // Whether `e` is a passing fault (see passing_fault); the first one met is kept for
  // leave_in_inbox.
  bool passing(const Error& e);
  // After a passing fault: the rows of the mail rolled back, the files it stored and its work
  // folder removed, and the error line naming the fault; the mail stays in the Inbox.
  void leave_in_inbox();
  // The road's own end of a mail that met no passing fault: its rows kept, receipt, filing.
  virtual void finish() = 0;
  // Ends the mail in hand: leave_in_inbox after a passing fault, else finish; then the field
  // map's values are cleared.
  void end_mail();

  // Opens the submission's unit of work (SubmissionRows); false when its databases could not
  // be held: logged, and the mail stays in the Inbox.
  bool hold_rows();
  // Why the filing is no success when a listed document was not stored and registered (the
  // positions given) or is not carried by the mail at all (the listed names), "" when all were.
  static std::string not_filed(const std::vector<int>& missing, const std::vector<int>& failed,
                               const std::vector<std::string>& not_carried = {});
  // Takes back a filing that is no success: what it registered since `mark` and the files
  // it stored.
  void take_back_filing(platform::db::Transaction& mark);

  // Makes the submission's rows lasting; false when they could not be kept: logged, the
  // files they would have named removed, and the mail then stays in the Inbox. Its receipt goes out before the mail is filed, so that a
  // kill between the two leaves the mail in the Inbox to be completed.
  bool keep_rows();
  // Files the mail (failed or not) and drops the note of its stored files; with `registered`
  // and AutoTempDelete the work folder goes too.
  void file_mail(bool failed, bool registered);

  // One read of the sender's address into `out`. A mail without one logs "Couldn't find
  // sender email address. Trying sender name" (error), puts the sender's name into `out`
  // and answers false: such a mail cannot be registered.
  bool read_sender_address(std::string& out);

  Server& server_;
  mail::MailSession& session_;
  const platform::mailbox::Message& message_;
  ServerServices services_;
  IntakeContext ctx_;

  const char* where_ = "subActionSubmissions";  // the road named in its error lines
  std::string sub_id_;
  store::SubmissionRecord sub_;
  std::filesystem::path work_;
  // Held from the Sub ID to the filing of the mail.
  std::optional<SubmissionRows> rows_;
  std::optional<Error> passing_;
};

// The road of one mail. `profile` is the account the check is logged on to; with
// queue_receipts the receipts go out after the mail is filed (the check always asks so).
void subActionSubmissions(Server& server, mail::MailSession& session, const platform::mailbox::Message& message,
                          const std::string& profile, bool queue_receipts);

}  // namespace vexra::intake
