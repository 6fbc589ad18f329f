#include "platform/mailbox/connector.h"

namespace vexra::platform::mailbox {

Result<std::unique_ptr<Store>> UrlConnector::open_store(const Account& account) {
  return mailbox::open_store(account);
}

Result<std::unique_ptr<Transport>> UrlConnector::open_transport(const Account& account, const std::string& password) {
  return mailbox::open_transport(account, password);
}

}  // namespace vexra::platform::mailbox
