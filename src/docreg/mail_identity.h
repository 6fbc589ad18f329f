// How a user of the document system is reached by mail, and two small routines of the mail
// texts: case-blind replacement and the registry values the mail code reads.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/result.h"

namespace vexra::core {
struct Server;
}

namespace vexra::docreg {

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
Status GetEmailProps(core::Server& server, MailIdentity& id);

// Replaces every occurrence of `find` (compared without regard to case, left to right, not
// overlapping, the replacement not searched again). An empty `find` changes nothing.
void ReplaceText(std::string& text, const std::string& find, const std::string& replacement);

// A registry value: a text, a number, or std::monostate when there is none. There is no
// registry here: the one value the system reads, the default mail profile, is answered from
// VEXRA.INI (the account marked Default); every other value is absent.
using RegistryValue = std::variant<std::monostate, std::string, std::int64_t>;
inline constexpr const char* kHkeyCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kProfilesKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\";
RegistryValue GetRegistryValue(const core::Server& server, const std::string& root, const std::string& subkey,
                               const std::string& value_name);

}  // namespace vexra::docreg
