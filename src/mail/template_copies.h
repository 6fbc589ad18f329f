// Working copies of template files in a submission's working folder (TEMPDIR/VEXRA/<Sub ID>/):
// the submission workbook, the tracking reply document and the approval or rejection
// document. A copy of the same name replaces the earlier one; copies are never deleted here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "store/submission_log.h"
#include "store/templates.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// Where a copy goes and whether it was made. The path is set whenever it could be named, also
// when the copy failed (then it names no fresh file and must not be used as one).
struct TemplateCopy {
  std::filesystem::path path;
  Status copied;
};

// Copies template file `from` onto `to` (its folder made, an existing file replaced).
// Errc::not_found when the template file does not exist.
Status copy_template_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The checks and the folder of copy_template_file, for a caller that writes `to` itself.
Status ready_for_template_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// The submission workbook's blank is made by the intake (intake/submission_sheet.h), named
// after the template's real format.

// With AutoTempDelete set, removes a copy whose mail has gone (or was given up), and the
// working folder with it when nothing else is left there: the job that made a folder removes
// it, rather than leaving it for the next mailbox check to find. Without the setting, or for
// an empty path, nothing is removed.
void discard_template_copy(Server& server, const TemplateCopy& copy);

// The tracking reply document, "<Sub ID><ddmmyy_hhnn><format>" from TRACKTEMPLATE.
TemplateCopy CreateTrackBlank(Server& server, const std::string& sub_id);

// "APPROVED" (any case): "<Sub ID>_ACCEPTANCE<format>" from APPROVETEMPLATE; "REJECTED":
// "<Sub ID>_REJECTION<format>" from REJECTTEMPLATE. Any other result: an empty path and
// Errc::invalid_argument.
TemplateCopy CreateResultBlank(Server& server, const store::SubmissionRecord& record,
                               const std::string& result);

}  // namespace vexra::mail
