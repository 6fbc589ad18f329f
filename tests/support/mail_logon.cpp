/*
 * Retries a mailbox logon while the server refuses it, and opens a named account's store logged on
 * that way.
 */
#include "support/mail_logon.h"

#include <chrono>
#include <thread>

namespace vexra::testing {

Status logon_when_ready(platform::mailbox::Store& store, const std::string& password) {
  auto st = store.logon(password);
  // Only auth errors are retried, up to five more times at 1.1 s apart; success or any other error
  // returns at once.
  for (int i = 0; i < 5 && !st.ok() && st.error().code == Errc::auth; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    st = store.logon(password);
  }
  return st;
}

Result<std::unique_ptr<platform::mailbox::Store>> open_logged_on(
    const std::vector<platform::mailbox::Account>& accounts, std::string_view profile,
    const std::string& password) {
  auto account = platform::mailbox::find_account(accounts, profile);
  VEXRA_TRY(account);
  auto store = platform::mailbox::open_store(*account);
  VEXRA_TRY(store);
  VEXRA_TRY(logon_when_ready(**store, password));
  return std::move(*store);
}

}  // namespace vexra::testing
