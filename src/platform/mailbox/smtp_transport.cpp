#include "platform/mailbox/smtp_transport.h"

#include "platform/mailbox/curl_session.h"

namespace vexra::platform::mailbox {

SmtpTransport::SmtpTransport(Account account, MailUrl url, std::string password)
    : account_(std::move(account)), url_(std::move(url)), password_(std::move(password)) {}

Status SmtpTransport::send(const OutgoingMessage& mail) {
  auto built = with_account_sender(account_, mail).build();
  if (!built) return built.error();

  CurlSession session(url_, "smtp,smtps");
  if (!account_.login.empty()) session.set_login(account_.login, password_);
  // The envelope: addresses were checked to be single addr-specs, so no '<', '>' or CRLF.
  std::string from = "<" + built->from + ">";
  curl_slist* rcpts = nullptr;
  for (const auto& r : built->recipients) rcpts = curl_slist_append(rcpts, ("<" + r + ">").c_str());
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_RCPT, rcpts);
  auto r = session.upload(url_.base(), built->data,
                          "sending \"" + clean_header_text(mail.subject_text()) + "\"");
  curl_slist_free_all(rcpts);
  if (!r) return r.error();
  return ok_status();
}

}  // namespace vexra::platform::mailbox
