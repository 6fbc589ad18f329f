/*
 * UrlConnector passes both opens to the mailbox-level open_store and open_transport. It keeps one
 * SmtpLinks and hands each transport a pointer to it.
 */
#include "platform/mailbox/connector.h"

#include "platform/mailbox/smtp_transport.h"

namespace vexra::platform::mailbox {

UrlConnector::UrlConnector() : smtp_links_(std::make_unique<SmtpLinks>()) {}
UrlConnector::~UrlConnector() = default;

Result<std::unique_ptr<Store>> UrlConnector::open_store(const Account& account) {
  return mailbox::open_store(account);
}

Result<std::unique_ptr<Transport>> UrlConnector::open_transport(const Account& account, const std::string& password) {
  return mailbox::open_transport(account, password, smtp_links_.get());
}

}  // namespace vexra::platform::mailbox
