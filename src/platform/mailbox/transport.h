// Sending mail for one account.
#pragma once

#include <memory>
#include <string>

#include "platform/mailbox/account.h"
#include "platform/mailbox/outgoing.h"
#include "platform/result.h"

namespace vexra::platform::mailbox {

class Transport {
 public:
  virtual ~Transport() = default;
  // Builds and sends one mail; a mail without a From gets the account's address and name.
  // Errc::invalid_argument for bad addresses (nothing is sent), Errc::auth for a refused
  // login, Errc::rejected when the server refuses an addressee (To) for good (5xx), and
  // another code (Errc::mail, Errc::connection_lost, ...) when it refuses for now (4xx),
  // refuses anything else or cannot be reached.
  virtual Status send(const OutgoingMessage& mail) = 0;
};

// The transport of an account by the scheme of its transport URL: smtp, smtps or maildir.
// The password is used only for the server's login and never appears in a message.
// With `links`, SMTP transports share their connections through it.
class SmtpLinks;
Result<std::unique_ptr<Transport>> open_transport(const Account& account, const std::string& password,
                                                  SmtpLinks* links = nullptr);

// `mail` with the account's From filled in when it has none.
OutgoingMessage with_account_sender(const Account& account, const OutgoingMessage& mail);

}  // namespace vexra::platform::mailbox
