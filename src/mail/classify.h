// Classification of an incoming mail and the subject tag.
//
// The subject tag is the text of a subject from its first "{" to the first "}" after it,
// braces included, upper-cased; it names the detail files of an e-submission and is the
// submission's portal reference. It comes from outside, so anything that names a file or a
// folder after it goes through SafeTagName / SafeTagFileName.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status_log.h"

namespace vexra::mail {

inline constexpr std::string_view kMailSubmission = "SUBMISSION";
inline constexpr std::string_view kMailPlanning = "PLANNING";
inline constexpr std::string_view kMailTracking = "TRACKING";
inline constexpr std::string_view kMailUnknown = "UNKNOWN";

// The long file name property, used when the mail-client settings name none.
inline constexpr std::int64_t kDefaultAttachNameField = 0x3707001E;

// The subject tag of subject, or "" when it holds no "{" or no "}" after its first "{".
std::string ResolveSubject(std::string_view subject);

// The tag as a name fit for a file or folder ("{AB 12}" gives "_AB_12_"); never empty.
std::string SafeTagName(std::string_view tag);
// The safe name of the file tag & extension (SafeTagFileName("{AB12}", ".CSV") is "_AB12_.CSV");
// a received attachment named tag & extension is saved under the same safe name.
std::string SafeTagFileName(std::string_view tag, std::string_view extension);

// One status line the classification asks its caller to write.
struct ClassifyNote {
  std::string text;
  bool is_error = false;
};

struct MailClass {
  std::string type;  // one of the four kMail* texts
  std::string tag;   // the subject tag ("" for UNKNOWN mail)
  std::vector<ClassifyNote> notes;
};

// The mail type from the subject (as decoded from the header) and the attachment names in
// their order (an attachment whose name could not be read is passed as ""). name_field is the
// property tag the names were read from, for the log lines only. Pure: nothing is logged.
MailClass ClassifyMail(std::string_view subject, const std::vector<std::string>& attachment_names,
                       std::int64_t name_field = kDefaultAttachNameField);

// ClassifyMail with its lines written to the status log; the name field is the run's
// [ATTACHLONGNAME]. Returns the mail type.
std::string VexraReturnMailType(const core::LogContext& ctx, std::string_view subject,
                                const std::vector<std::string>& attachment_names);

}  // namespace vexra::mail
