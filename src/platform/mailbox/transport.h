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
  // login, Errc::connection_lost when the server cannot be reached or cannot speak TLS as
  // required, Errc::rejected when the server says an addressee's (To) address is wrong
  // (recipient_refused_for_good), Errc::mail when it refuses a recipient otherwise (for
  // now, or a copy), naming the address and the server's answer; another code when it
  // refuses anything else.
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
