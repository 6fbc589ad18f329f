#include "platform/mailbox/smtp_transport.h"

#include "platform/mailbox/curl_session.h"
#include "platform/mailbox/smtp_reply.h"

namespace vexra::platform::mailbox {

namespace {

bool is_refusal(const std::string& answer) { return answer.starts_with('4') || answer.starts_with('5'); }

// A refusal is told in the words of the server's answer to the step it refused, not in
// curl's, which end with the server's answer to QUIT. A recipient the server answered 4xx or
// 5xx is a refusal of this one mail; only an addressee's (To) wrong address is refused for
// good, as a copy's address is the sender's own setting to mend. A refused sender keeps the
// kind of failure it came as.
Error refusal_or(const CurlSession& session, const BuiltMail& mail, const std::string& what, Error failure) {
  const std::string at = what + " at " + session.url().where() + " failed: ";
  if (is_refusal(session.sender_answer())) {
    return Error(failure.code, at + "the sender " + mail.from + " was refused: " + session.sender_answer());
  }
  const std::string& answer = session.recipient_answer();
  if (is_refusal(answer)) {
    const std::size_t named = session.recipients_named();
    const bool addressee = named >= 1 && named <= mail.addressees;
    return Error(addressee && recipient_refused_for_good(answer) ? Errc::rejected : Errc::mail,
                 at + "the recipient " + session.recipient_address() + " was refused: " + answer);
  }
  // A refusal of the DATA command, as of the message's end, is this one mail's; only a server
  // closing the connection (421) is out of reach.
  const std::string& refused = session.message_answer();
  if (is_refusal(refused)) {
    return Error(refused.starts_with("421") ? Errc::connection_lost : Errc::mail,
                 at + "the server refused the message: " + refused);
  }
  return failure;
}

}  // namespace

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
  const std::string what = "sending \"" + clean_header_text(mail.subject_text()) + "\"";
  auto r = session.upload(url_.base(), built->data, what);
  curl_easy_setopt(session.handle(), CURLOPT_MAIL_RCPT, nullptr);
  curl_slist_free_all(rcpts);
  if (!r) {
    Error e = refusal_or(session, *built, what, r.error());
    link_->session.reset();  // the next mail connects anew
    return e;
  }
  return ok_status();
}

}  // namespace vexra::platform::mailbox
