// A mail session: what a logon to a profile gives the mail code. The profile names a mail
// account of VEXRA.INI (an empty profile: the default account); the session sends through
// the account's transport and, when asked at logon, holds the account's message store, both
// opened through the Env's mail connector.
// Logons never prompt: a profile that names no account, or a refused password, is an error.
#pragma once

#include <memory>
#include <string>

#include "platform/mailbox/account.h"
#include "platform/mailbox/store.h"
#include "platform/mailbox/transport.h"
#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

class MailSession {
 public:
  enum class Use {
    send,        // the transport only; its server checks the password when a mail goes out
    with_store,  // also logs on to the store, which checks the password at once
  };

  // Errc::auth when the profile names no account or the store refuses the login;
  // Errc::mail when a server cannot be reached. The password is never logged.
  static Result<MailSession> logon(Server& server, const std::string& profile,
                                   const std::string& password, Use use = Use::send);

  // A session over a given transport (and store), for tests of the code above.
  MailSession(platform::mailbox::Account account, std::unique_ptr<platform::mailbox::Transport> transport,
              std::unique_ptr<platform::mailbox::Store> store = nullptr);
  MailSession(MailSession&&) noexcept = default;
  MailSession& operator=(MailSession&&) noexcept = default;
  ~MailSession();

  const platform::mailbox::Account& account() const { return account_; }
  // The account's name: the name the session reports.
  const std::string& name() const { return account_.name; }
  platform::mailbox::Transport& transport() { return *transport_; }
  // nullptr unless the session was opened with its store.
  platform::mailbox::Store* store() { return store_.get(); }

  // Forcing delivery has nothing to do here: a send hands the mail to its server (or
  // outbox folder) at once, and no spooler holds mail back.
  void deliver_now() {}
  void logoff();

 private:
  platform::mailbox::Account account_;
  std::unique_ptr<platform::mailbox::Transport> transport_;
  std::unique_ptr<platform::mailbox::Store> store_;
};

}  // namespace vexra::mail
