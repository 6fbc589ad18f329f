#include "platform/mailbox/smtp_transport.h"

#include "platform/mailbox/curl_session.h"

namespace vexra::platform::mailbox {

SmtpLink::SmtpLink() = default;
SmtpLink::~SmtpLink() = default;

std::shared_ptr<SmtpLink> SmtpLinks::link(const MailUrl& url, const std::string& login,
                                          const std::string& password) {
  std::string key = url.base();
  for (const std::string* part : {&login, &password}) {
    key += '\0';
    key += *part;
  }
  std::lock_guard lock(mutex_);
  auto& link = links_[key];
  if (!link) link = std::make_shared<SmtpLink>();
  return link;
}

SmtpTransport::SmtpTransport(Account account, MailUrl url, std::string password, std::shared_ptr<SmtpLink> link)
    : account_(std::move(account)),
      url_(std::move(url)),
      password_(std::move(password)),
      link_(link ? std::move(link) : std::make_shared<SmtpLink>()) {}

Status SmtpTransport::send(const OutgoingMessage& mail) {
  auto built = with_account_sender(account_, mail).build();
  if (!built) return built.error();

  std::lock_guard lock(link_->mutex);
  if (!link_->session) link_->session = std::make_unique<CurlSession>(url_, "smtp,smtps");
  CurlSession& session = *link_->session;
  if (!account_.login.empty()) session.set_login(account_.login, password_);
  // The envelope: addresses were checked to be single addr-specs, so no '<', '>' or CRLF.
  std::string from = "<" + built->from + ">";
  curl_slist* rcpts = nullptr;
  for (const auto& r : built->recipients) rcpts = curl_slist_append(rcpts, ("<" + r + ">").c_str());
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_RCPT, rcpts);
  auto r = session.upload(url_.base(), built->data,
                          "sending \"" + clean_header_text(mail.subject_text()) + "\"");
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_RCPT, nullptr);
  curl_slist_free_all(rcpts);
  if (!r) {
    // A recipient answered with 5xx is refused for good; only an addressee's refusal is
    // told apart, as a copy's address is the sender's own setting to mend.
    const std::string& answer = session.recipient_answer();
    const bool for_good = answer.starts_with('5') && session.recipients_named() >= 1 &&
                          session.recipients_named() <= built->addressees;
    Error e = r.error();
    // The server's last words after a refusal are its goodbye: say what it said to the recipient.
    if (answer.starts_with('4') || answer.starts_with('5')) e.message += "; the recipient was refused: " + answer;
    link_->session.reset();
    if (for_good) e.code = Errc::rejected;
    return e;
  }
  return ok_status();
}

}  // namespace vexra::platform::mailbox
