// How a user of the document system is reached by mail, and case-blind replacement in mail
// texts.
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// A user's mail identity (NAMESTBL: NAME, MailType, EmailAddress, Preferences).
// Kinds the senders act on: "DOCVANE" (internal messages), "DOCVAN" (none), "EMAIL".
struct MailIdentity {
  std::string name;
  std::string kind;
  std::string address;
  std::string preferences;
};

// Looks the user up by name, or by address when the name is empty (the first row counts),
// and fills `id` with the row's trimmed values. No row: the kind and preferences are
// emptied, the name too when an address was given, the address when a name was; then the
// name is resolved through mail::subResolveCDOAddress and a resolved address gives the
// kind "EMAIL". A database failure shows "errGetEmailProps:" and its description, leaves
// what was set so far, and is returned.
Status GetEmailProps(Server& server, MailIdentity& id);

// Replaces every occurrence of `find` (compared without regard to case, left to right, not
// overlapping, the replacement not searched again). An empty `find` changes nothing.
void ReplaceText(std::string& text, const std::string& find, const std::string& replacement);

}  // namespace vexra::mail
