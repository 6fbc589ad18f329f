/*
 * Sends mail by delivering it into a local Maildir. The built mail, with the account as sender,
 * goes through maildir_deliver_once under its once_key plus ".once" when it has a key, so a
 * repeated send is kept once, and through plain maildir_deliver otherwise.
 */
#include "platform/mailbox/maildir_transport.h"

#include "platform/mailbox/maildir.h"

namespace vexra::platform::mailbox {

MaildirTransport::MaildirTransport(Account account, std::filesystem::path root)
    : account_(std::move(account)), root_(std::move(root)) {}

Status MaildirTransport::send(const OutgoingMessage& mail) {
  auto built = with_account_sender(account_, mail).build();
  if (!built) return built.error();
  auto delivered = built->once_key.empty() ? maildir_deliver(root_, built->data)
                                           : maildir_deliver_once(root_, built->data, built->once_key + ".once");
  if (!delivered) return delivered.error();
  return ok_status();
}

}  // namespace vexra::platform::mailbox
