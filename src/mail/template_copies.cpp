/*
 * Makes working copies of template files inside a submission's working folder and removes them
 * again. make_copy names the copy through work_file, copies it with copy_template_file and logs
 * any failure under the caller's operation name. The returned TemplateCopy carries both the path
 * and the copy's status. CreateTrackBlank and CreateResultBlank pick the template and build the
 * file name. discard_template_copy is the matching clean-up once the mail is done.
 */
#include "mail/template_copies.h"

#include <system_error>

#include "mail/server.h"
#include "core/status_log.h"
#include "core/time_text.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"
#include "store/general_settings.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace text = platform::text;

namespace {

// The copy's path in the submission's working folder; the name must stay one plain entry.
Result<fs::path> work_file(Server& server, const std::string& sub_id, const std::string& name) {
  // The name carries the Sub ID and the template's format, so a Sub ID such as "../SUB42" or a
  // format such as "/../../escape" is refused here rather than leaving the working folder.
  if (!text::is_safe_name(name)) {
    return Error(Errc::refused, "the working copy's name \"" + name + "\" is not a plain file name");
  }
  auto folder = store::submission_work_folder(server.store.general, sub_id);
  if (!folder.ok()) return folder.error();
  return *folder / name;
}

std::string format_of(const store::TemplateRecord& t) {
  return std::string(text::trim_blanks(t.TemplateFormat));
}

// Names the copy, makes it, and logs a failure under the operation's name.
TemplateCopy make_copy(Server& server, std::string_view operation, const std::string& sub_id,
                       const std::string& name, const store::TemplateRecord& tmpl) {
  TemplateCopy out;
  auto path = work_file(server, sub_id, name);
  if (path.ok()) {
    out.path = *path;
    out.copied = copy_template_file(tmpl.file(), out.path);
  } else {
    // When no path could be named, path stays empty and the naming error becomes the copy's
    // status.
    out.copied = path.error();
  }
  if (!out.copied.ok()) core::log_failure(server, operation, out.copied.error());
  return out;
}

}  // namespace

Status ready_for_template_copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (from.empty() || !fs::is_regular_file(from, ec)) {
    return Error(Errc::not_found, "template file \"" + from.string() + "\" does not exist");
  }
  fs::create_directories(to.parent_path(), ec);
  if (ec) return Error(Errc::io, "cannot make folder " + to.parent_path().string() + ": " + ec.message());
  return ok_status();
}

Status copy_template_file(const fs::path& from, const fs::path& to) {
  VEXRA_TRY(ready_for_template_copy(from, to));
  std::error_code ec;
  fs::remove(to, ec);  // a link in its place is replaced, not written through
  // The removal's error code is overwritten by copy_file, so only a failed copy is reported.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error(Errc::io, "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
  return ok_status();
}

void discard_template_copy(Server& server, const TemplateCopy& copy) {
  // Both removals ignore their errors: a copy that is already gone, or a folder still holding
  // files, leaves nothing to report.
  if (!server.store.general.AutoTempDelete || copy.path.empty()) return;
  std::error_code ec;
  fs::remove(copy.path, ec);
  fs::remove(copy.path.parent_path(), ec);  // only an empty folder goes
}

TemplateCopy CreateTrackBlank(Server& server, const std::string& sub_id) {
  core::log_line(server, "Initialising Tracking Document " + sub_id);
  const auto& tmpl = server.store.templates.TRACKTEMPLATE;
  // For Sub ID "SUB42" and format ".HTM" the name is "SUB42", then the ddmmyy_HHMM stamp, then
  // ".HTM". Two requests in the same minute share a name, and the second copy replaces the first.
  const std::string name = sub_id + core::format_local(server.now(), "%d%m%y_%H%M") + format_of(tmpl);
  return make_copy(server, "CreateTrackBlank", sub_id, name, tmpl);
}

TemplateCopy CreateResultBlank(Server& server, const store::SubmissionRecord& record,
                               const std::string& result) {
  core::log_line(server, "Initialising Result Document " + record.SubID);
  const auto& templates = server.store.templates;
  // The comparison ignores case, so "approved" selects the acceptance template; any other word is
  // refused before a copy is attempted.
  const bool approved = text::iequals(result, "APPROVED");
  if (!approved && !text::iequals(result, "REJECTED")) {
    core::log_line(server, "Attempt made to create an invalid result blank " + record.SubID);
    return {{}, Error(Errc::invalid_argument, "no result document for \"" + result + "\"")};
  }
  const auto& tmpl = approved ? templates.APPROVETEMPLATE : templates.REJECTTEMPLATE;
  const std::string name = record.SubID + (approved ? "_ACCEPTANCE" : "_REJECTION") + format_of(tmpl);
  TemplateCopy copy = make_copy(server, "CreateResultBlank", record.SubID, name, tmpl);
  // Logged even when make_copy failed; the caller must check copy.copied.
  core::log_line(server, (approved ? "Acceptance blank created " : "Rejection blank created ") + record.SubID);
  return copy;
}

}  // namespace vexra::mail
