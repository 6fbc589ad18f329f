// The configuration mail to the support desk: a report of the general settings
// (GenSetReport.txt), the mail-client settings file, the local configuration file (mailbox
// passwords in either masked) and today's status log, sent from the submissions mailbox.
// The report and the masked copies are written to a folder of their own under the temporary
// folder and removed once the mail is sent.
#pragma once

#include <filesystem>
#include <string>

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// The report's lines, each a double quote, a label with "=", the value and a double quote,
// ending in CRLF. `mail_version` fills "CDO Version=".
std::string general_settings_report(const mail::Server& server, const std::string& mail_version);

// The text with the value of every "key = value" or "[KEY]=value" line whose key names a
// password replaced by "****".
std::string mask_passwords(const std::string& text);

// Refused while a mailbox check runs (an error-log entry "Config Check", action "Mailbox
// Check Aborted"); a mailbox check is refused while it runs. Failures are logged
// ("subCreateSupportEmail:").
void subCreateSupportEmail(mail::Server& server, const std::string& to_name, const std::string& to_address,
                           const std::string& body);

}  // namespace vexra::mail
