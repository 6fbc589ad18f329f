#include "platform/mailbox/transport.h"

#include "platform/mailbox/maildir_transport.h"
#include "platform/mailbox/smtp_transport.h"

namespace vexra::platform::mailbox {

Result<std::unique_ptr<Transport>> open_transport(const Account& account, const std::string& password,
                                                  SmtpLinks* links) {
  auto url = parse_mail_url(account.transport_url);
  if (!url) return Error(url.error().code, "account " + account.name + ": " + url.error().message);
  if (url->scheme == "maildir") {
    return std::unique_ptr<Transport>(std::make_unique<MaildirTransport>(account, url->path));
  }
  if (url->scheme == "smtp" || url->scheme == "smtps") {
    auto link = links ? links->link(*url, account.login, password) : nullptr;
    return std::unique_ptr<Transport>(std::make_unique<SmtpTransport>(account, *url, password, std::move(link)));
  }
  return Error(Errc::unsupported, "account " + account.name + ": mail cannot be sent by " +
                                      url->scheme + "://");
}

OutgoingMessage with_account_sender(const Account& account, const OutgoingMessage& mail) {
  OutgoingMessage out = mail;
  if (!out.has_from()) out.from(account.from_address, account.from_name);
  return out;
}

}  // namespace vexra::platform::mailbox
