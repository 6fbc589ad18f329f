#include "platform/mailbox/store.h"

#include "platform/mailbox/imap_store.h"
#include "platform/mailbox/maildir_store.h"

namespace vexra::platform::mailbox {

Error message_gone(const MessageId& id) {
  return Error(Errc::not_found, "the message " + id + " is no longer in the Inbox");
}

std::optional<DetachedFetch> Store::detach_fetch(const MessageId&) { return std::nullopt; }

Status Store::check_size(const MessageId& id, std::uint64_t size) const {
  if (size <= max_message_bytes_) return ok_status();
  return Error(Errc::refused, "the message " + id + " is " + std::to_string(size) +
                                  " bytes, more than the largest mail accepted (" +
                                  std::to_string(max_message_bytes_) + " bytes); it stays in the Inbox");
}

Error Store::too_large(const MessageId& id) const {
  return Error(Errc::refused, "the message " + id + " is more than the largest mail accepted (" +
                                  std::to_string(max_message_bytes_) + " bytes); it stays in the Inbox");
}

Result<std::unique_ptr<Store>> open_store(const Account& account) {
  auto url = parse_mail_url(account.store_url);
  if (!url) return Error(url.error().code, "account " + account.name + ": " + url.error().message);
  std::unique_ptr<Store> store;
  if (url->scheme == "maildir") {
    store = std::make_unique<MaildirStore>(account.name, url->path);
  } else if (url->scheme == "imap" || url->scheme == "imaps") {
    store = std::make_unique<ImapStore>(account.name, *url, account.login);
  }
  if (store) {
    store->set_max_message_bytes(account.max_message_bytes);
    return store;
  }
  return Error(Errc::unsupported, "account " + account.name + ": a store cannot be reached by " +
                                      url->scheme + "://");
}

}  // namespace vexra::platform::mailbox
