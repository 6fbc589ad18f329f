// The registry values the system reads, answered from VEXRA.INI, and the default mail profile.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vexra::core {

struct Server;

// A registry value: a text, a number, or std::monostate when there is none. There is no
// registry here: the one value the system reads, the default mail profile, is answered from
// VEXRA.INI (the account marked Default); every other value is absent.
using RegistryValue = std::variant<std::monostate, std::string, std::int64_t>;
inline constexpr const char* kHkeyCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kProfilesKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\";
RegistryValue GetRegistryValue(const Server& server, const std::string& root, const std::string& subkey,
                               const std::string& value_name);

// The name of the default mail account (the one marked Default in VEXRA.INI), or "".
std::string fnGetDefaultProfile(const Server& server);

}  // namespace vexra::core
