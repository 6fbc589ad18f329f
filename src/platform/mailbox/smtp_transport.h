// Sending through an SMTP server over libcurl (smtp:// with STARTTLS, smtps://).
#pragma once

#include "platform/mailbox/transport.h"
#include "platform/mailbox/url.h"

namespace vexra::platform::mailbox {

class SmtpTransport : public Transport {
 public:
  SmtpTransport(Account account, MailUrl url, std::string password);
  Status send(const OutgoingMessage& mail) override;

 private:
  Account account_;
  MailUrl url_;
  std::string password_;
};

}  // namespace vexra::platform::mailbox
