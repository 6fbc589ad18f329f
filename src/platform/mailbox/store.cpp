#include "platform/mailbox/store.h"

#include "platform/mailbox/imap_store.h"
#include "platform/mailbox/maildir_store.h"

namespace vexra::platform::mailbox {

Error message_gone(const MessageId& id) {
  return Error(Errc::not_found, "the message " + id + " is no longer in the Inbox");
}

Result<std::unique_ptr<Store>> open_store(const Account& account) {
  auto url = parse_mail_url(account.store_url);
  if (!url) return Error(url.error().code, "account " + account.name + ": " + url.error().message);
  if (url->scheme == "maildir") {
    return std::unique_ptr<Store>(std::make_unique<MaildirStore>(account.name, url->path));
  }
  if (url->scheme == "imap" || url->scheme == "imaps") {
    return std::unique_ptr<Store>(std::make_unique<ImapStore>(account.name, *url, account.login));
  }
  return Error(Errc::unsupported, "account " + account.name + ": a store cannot be reached by " +
                                      url->scheme + "://");
}

}  // namespace vexra::platform::mailbox
