/*
 * Looks up one Account in the configured list by profile name. An empty profile falls back to the
 * account marked default. A miss is an Errc::auth error that names the profile, cleaned for
 * display.
 */
#include "platform/mailbox/account.h"

#include <glib.h>

#include "platform/mailbox/address.h"

namespace vexra::platform::mailbox {

Result<Account> find_account(const std::vector<Account>& accounts, std::string_view profile) {
  std::string wanted(profile);
  if (wanted.empty()) {
    for (const auto& a : accounts) {
      // When several accounts are marked default, the first one in the list wins.
      if (a.is_default) return a;
    }
    return Error(Errc::auth, "Logon failed: no profile was given and no mail account is marked "
                             "as the default");
  }
  for (const auto& a : accounts) {
    // g_ascii_strcasecmp folds only ASCII letters, so "Sales" matches "SALES" but non-ASCII
    // letters must match byte for byte.
    if (a.name.size() == wanted.size() && g_ascii_strcasecmp(a.name.c_str(), wanted.c_str()) == 0) {
      return a;
    }
  }
  return Error(Errc::auth, "Logon failed: the profile \"" + clean_header_text(wanted) +
                               "\" names no mail account ([account " +
                               clean_header_text(wanted) + "] is missing from VEXRA.INI)");
}

}  // namespace vexra::platform::mailbox
