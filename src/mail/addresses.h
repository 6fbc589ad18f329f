// How the server names a mail recipient. The form fnFormatMailAddress gives ("SMTP:a@b.org"
// under the default settings) is what the log lines and the duplicated display names show;
// the envelope and the headers always carry the bare address, checked by the mail layer.
#pragma once

#include <string>

#include "core/status_log.h"
#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// The recipient address in the configured form: one leading "SMTP:" (any case) is cut off,
// then `tmpl` ([INTERNETMAIL]) and `prefix` ([SMTP]) decide the form:
//   holds "<EMAIL>" (any case)  text before it, P, the address, text after it
//   holds "<EMAIL-NQ>"          P and the address
//   empty                       P and the address
//   otherwise                   the template, "'", P, the address, "'"
// where P is "SMTP:" when prefix is set. An address that is not one addr-spec leaves
// `result` unchanged and writes the plain status line "Error defining mail address in " and
// the context; false is returned then.
bool fnFormatMailAddress(const core::LogContext& ctx, const std::string& tmpl, bool prefix, std::string address,
                         std::string& result, const std::string& context);

// The same with the settings held for the run ([INTERNETMAIL], [SMTP]).
std::string formatted_for_log(const core::LogContext& ctx, const std::string& address, const std::string& context);

// The mail address of a display name, from what this installation knows and nothing else:
// a name that is itself one address (a one-off "SMTP:" form included), the user table's
// `Full Name`, or a mail account's name or sender name. No match, or more than one distinct
// address, is Errc::not_found; the failure is also shown as the box
// "subResolveCDOAddress:" and its description (headless: an error line).
Result<std::string> subResolveCDOAddress(Server& server, const std::string& display_name);

}  // namespace vexra::mail
