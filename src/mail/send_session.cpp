/*
 * Logs on to one mail account and holds it as a session. The profile is looked up among the
 * installation's accounts, the transport is opened with the password, and for Use::with_store the
 * store is opened and logged on too, so a refused password fails the logon itself. The session
 * owns the transport and the store. logoff logs off the store and drops it, and the destructor
 * calls logoff.
 */
#include "mail/send_session.h"

#include "mail/server.h"
#include "platform/mailbox/connector.h"

namespace vexra::mail {

namespace mb = platform::mailbox;

Result<MailSession> MailSession::logon(Server& server, const std::string& profile,
                                       const std::string& password, Use use) {
  auto account = mb::find_account(server.installation.accounts, profile);
  if (!account) return account.error();
  mb::Connector& mail = server.env.mail();
  auto transport = mail.open_transport(*account, password);
  if (!transport) return transport.error();
  std::unique_ptr<mb::Store> store;
  if (use == Use::with_store) {
    auto s = mail.open_store(*account);
    if (!s) return s.error();
    // A store that refuses the password ends the logon here, before any session exists.
    VEXRA_TRY((*s)->logon(password));
    store = std::move(*s);
  }
  return MailSession(std::move(*account), std::move(*transport), std::move(store));
}

MailSession::MailSession(mb::Account account, std::unique_ptr<mb::Transport> transport,
                         std::unique_ptr<mb::Store> store)
    : account_(std::move(account)), transport_(std::move(transport)), store_(std::move(store)) {}

MailSession::~MailSession() { logoff(); }

void MailSession::logoff() {
  // logoff may run twice: once called directly, then again from the destructor. Resetting store_
  // makes the second call do nothing. A moved-from session has no store, so its destructor does
  // nothing either.
  if (store_) store_->logoff();
  store_.reset();
}

}  // namespace vexra::mail
