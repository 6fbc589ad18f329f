/*
 * Answers registry reads from the server's installation accounts. Only the default-profile value
 * under the current user's profiles key gets a text: the first account marked default. Any other
 * request, or no default account, gets none. fnGetDefaultProfile makes that read and cuts the text
 * at its first NUL.
 */
#include "core/registry.h"

#include <string_view>

#include "core/server.h"
#include "platform/text/case.h"

namespace vexra::core {

RegistryValue GetRegistryValue(const Server& server, const std::string& root, const std::string& subkey,
                               const std::string& value_name) {
  // Strips every trailing backslash, so the key matches whether the caller ends it with a
  // backslash or not.
  auto without_slash = [](std::string_view s) {
    while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
    return s;
  };
  namespace tx = platform::text;
  if (!tx::iequals(root, kHkeyCurrentUser) || !tx::iequals(without_slash(subkey), without_slash(kProfilesKey)) ||
      !tx::iequals(value_name, "DefaultProfile")) {
    return std::monostate{};
  }
  for (const auto& a : server.installation.accounts) {
    if (a.is_default) return a.name;
  }
  return std::monostate{};
}

std::string fnGetDefaultProfile(const Server& server) {
  auto v = GetRegistryValue(server, kHkeyCurrentUser, kProfilesKey, "DefaultProfile");
  const std::string* s = std::get_if<std::string>(&v);
  // A text without a NUL comes back whole, because find gives npos; no text at all gives "".
  return s ? s->substr(0, s->find('\0')) : std::string();
}

}  // namespace vexra::core
