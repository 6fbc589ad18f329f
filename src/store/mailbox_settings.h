// Mailbox settings: the EMAILSETTINGS row of each mail type. Two copies exist per mailbox:
// the console's editor copy (which alone carries the start command from MAILCLIENT.INI) and
// the working copy the mail code logs on with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct MailboxSettings {
  bool Enabled = false;
  std::string EmailUserName;  // mail profile (an [account NAME] of VEXRA.INI)
  std::string EmailAddress;
  std::string EmailPassword;  // never logged
  std::int32_t CheckFrequency = 0;
  std::string StartCommand;   // console copies only
};

// The three mailboxes of one copy.
struct MailboxSet {
  MailboxSettings SUBMISSIONS;
  MailboxSettings TRACKING;
  MailboxSettings INFORMATION;

  // The record of a mail type ("SUBMISSIONS", "TRACKING", "INFORMATION", any case), or nullptr.
  MailboxSettings* of(const std::string& mail_type);
  const MailboxSettings* of(const std::string& mail_type) const;
};

inline constexpr const char* kMailTypes[] = {"SUBMISSIONS", "TRACKING", "INFORMATION"};

// Fills the first five fields of `record` from the row of `mail_type`; without a row the
// record gets false, "Docvane", "Not Set", "" and 0. StartCommand is never touched. A sealed
// password is opened; one stored in clear is taken as it stands.
// Failures are logged ("LoadMailSettings:") and leave the field as it was.
void LoadMailSettings(Server& server, MailboxSettings& record, const std::string& mail_type);

// The console's editor copies, SUBMISSIONS, TRACKING, INFORMATION in that order.
void LoadConsoleMailSettings(Server& server);

// The mailbox editor's save: stores profile, address and password (sealed, so a clear one
// found on load is protected from here on) of the mail type's row and leaves its other
// columns (and the console copy's other fields) as they are. No row: Errc::not_found, and
// neither the table nor the console copy changes.
Status SaveMailboxEdit(Server& server, const std::string& mail_type, const std::string& profile,
                       const std::string& address, const std::string& password);

}  // namespace vexra::store
