// Opening the message store and the transport of a mail account: the part of the mail layer
// that the Env hands to the system, so that tests can put in-memory ones in its place.
#pragma once

#include <memory>
#include <string>

#include "platform/mailbox/account.h"
#include "platform/mailbox/store.h"
#include "platform/mailbox/transport.h"
#include "platform/result.h"

namespace vexra::platform::mailbox {

class SmtpLinks;

class Connector {
 public:
  virtual ~Connector() = default;
  // The account's store, not yet logged on.
  virtual Result<std::unique_ptr<Store>> open_store(const Account& account) = 0;
  // The account's transport; the password serves only the server's login.
  virtual Result<std::unique_ptr<Transport>> open_transport(const Account& account, const std::string& password) = 0;
};

// The real one: by the schemes of the account's URLs (open_store, open_transport). Its SMTP
// transports share one connection per server and login for as long as the connector lives.
class UrlConnector : public Connector {
 public:
  UrlConnector();
  ~UrlConnector() override;
  Result<std::unique_ptr<Store>> open_store(const Account& account) override;
  Result<std::unique_ptr<Transport>> open_transport(const Account& account, const std::string& password) override;

 private:
  std::unique_ptr<SmtpLinks> smtp_links_;
};

}  // namespace vexra::platform::mailbox
