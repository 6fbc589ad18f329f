/*
 * Classifies an incoming mail from its trimmed subject and attachment names, and derives safe file
 * names from the subject tag. ClassifyMail is pure: it records every status line as a note.
 * VexraReturnMailType then writes those notes to the status log as plain or error lines and
 * returns the type.
 */
#include "mail/classify.h"

#include <array>

#include "core/mail_client_settings.h"
#include "core/status_log.h"
#include "platform/text/case.h"
#include "platform/text/escape.h"
#include "platform/text/safe_name.h"

namespace vexra::mail {
namespace text = platform::text;

namespace {

// The fallback for a tag that leaves no usable name.
constexpr std::string_view kNoTagName = "NOTAG";

// Outside text put into a log line stays on that one line.
std::string loggable(std::string_view s) { return text::clean_header_value(s); }

}  // namespace

// The '}' is searched only after the first '{', so "a}b{c}" gives "{C}". The length stop - start +
// 1 keeps both braces.
std::string ResolveSubject(std::string_view subject) {
  const auto start = subject.find('{');
  if (start == std::string_view::npos) return {};
  const auto stop = subject.find('}', start);
  if (stop == std::string_view::npos) return {};
  return text::to_upper(subject.substr(start, stop - start + 1));
}

std::string SafeTagName(std::string_view tag) { return text::safe_name(tag, kNoTagName); }

std::string SafeTagFileName(std::string_view tag, std::string_view extension) {
  // The extension is joined before making the name safe, so the result matches the safe name of
  // the received attachment.
  return text::safe_name(std::string(tag) + std::string(extension), kNoTagName);
}

MailClass ClassifyMail(std::string_view subject, const std::vector<std::string>& attachment_names,
                       std::int64_t name_field) {
  MailClass out;
  auto note = [&out](std::string line, bool is_error = false) { out.notes.push_back({std::move(line), is_error}); };

  const std::string_view s = text::trim_blanks(subject);
  note("Calculating Mailtype -" + loggable(s));
  // The trimmed subject must begin with '{'. A reply such as "Re: {AB12}" is UNKNOWN, with only
  // the first note written.
  if (s.empty() || s.front() != '{' || s.find('}') == std::string_view::npos) {
    out.type = kMailUnknown;
    return out;
  }
  note("Mail appears to be for Vexra {}");
  // The subject begins with '{' and holds a '}', so the tag is never empty here.
  out.tag = ResolveSubject(s);
  note("Resolved subject =" + loggable(out.tag));

  struct Sought {
    std::string name;
    const char* found_line;
    bool found = false;
  };
  std::array<Sought, 4> sought{{
      {out.tag + ".INV", "INV FileExists"},
      {out.tag + ".CSV", "Original Information file exists"},
      {out.tag + ".XML", "Forms Info File Exists"},
      {"PLANNING.XML", "Planning Info File Found"},
  }};
  auto& [inv, csv, xml, planning] = sought;

  // Mail without attachments is TRACKING and gets no default error note.
  if (attachment_names.empty()) {
    out.type = kMailTracking;
    return out;
  }
  note("There are " + std::to_string(attachment_names.size()) + " Attachments");
  for (const auto& value : attachment_names) {
    note("Attachment Name:" + loggable(value) + "-Using Field:" + std::to_string(name_field));
    // Names are trimmed and upper-cased before the exact compare. An unreadable name arrives as ""
    // and matches nothing.
    const std::string name = text::to_upper(text::trim_blanks(value));
    if (name.empty()) continue;
    for (auto& candidate : sought) {
      if (name == candidate.name) {
        candidate.found = true;
        note(candidate.found_line);
      }
    }
  }

  // The form file alone, or CSV and INV together, make a submission, even when PLANNING.XML is
  // also present.
  if ((csv.found && inv.found) || xml.found) {
    out.type = kMailSubmission;
  } else if (planning.found) {
    out.type = kMailPlanning;
  } else {
    out.type = kMailTracking;
    note("Type is TRACKING by default", true);
  }
  return out;
}

std::string VexraReturnMailType(const core::LogContext& ctx, std::string_view subject,
                                const std::vector<std::string>& attachment_names) {
  // An [ATTACHLONGNAME] of 0 stands for the default field. The value only appears in the log
  // lines.
  const std::int64_t field =
      ctx.mail_client.ATTACHLONGNAME != 0 ? ctx.mail_client.ATTACHLONGNAME : kDefaultAttachNameField;
  MailClass mail = ClassifyMail(subject, attachment_names, field);
  for (auto& n : mail.notes) {
    if (n.is_error) {
      core::log_error_line(ctx, std::move(n.text));
    } else {
      core::log_line(ctx, std::move(n.text));
    }
  }
  return mail.type;
}

}  // namespace vexra::mail
