// Result mails: the applicant is told that a submission was approved, rejected or removed.
// An approval or rejection carries a filled copy of its HTML template with the submission's
// details and workflow sign-offs; with website results on, the portal's website mailbox is
// told as well. Every result mail is logged in RESULTSLOG, sent or not.
#pragma once

#include <filesystem>
#include <string>

#include "store/submission_log.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::tasks {

// Sends the result of one submission ("APPROVED", "REJECTED" or "DELETED", any case) to the
// sender stored with it, from the INFORMATION mailbox. Refused, with an error line and an
// error-log entry and nothing mailed: an unknown Sub ID, any other result (a typo, empty).
// The approval flag is stored for every approval or rejection; with SendWebSiteResults the
// website gets "StatusID=4" and the submission is marked complete once that went out. A
// result mail that did not go out is logged in RESULTSLOG as not sent and in the error log.
// Returns whether the result mail went out.
bool SendResult(mail::Server& server, const std::string& sub_id, const std::string& result);

// Fills the result or tracking document at `path` in place: the submission's "[D^:NAME]"
// tokens and TRACKTABLE, the sign-offs of the first workflow on its spreadsheet document.
// kind "RESULT" or "TRACKING"; any other kind rewrites the file unchanged. Failures are
// logged ("BuildHTMLDoc:") and leave the file as far as it got.
void BuildHTMLDoc(mail::Server& server, const store::SubmissionRecord& submission, const std::filesystem::path& path,
                  const std::string& kind);

}  // namespace vexra::tasks
