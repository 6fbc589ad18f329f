// Sending through an SMTP server over libcurl (smtp:// with STARTTLS, smtps://).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mailbox/transport.h"
#include "platform/mailbox/url.h"

namespace vexra::platform::mailbox {

class CurlSession;

// One SMTP connection that transports of the same server and login share, so that a run
// sends its mails over one connection instead of one each. A send that fails drops it: the
// next one connects anew.
struct SmtpLink {
  SmtpLink();
  ~SmtpLink();
  std::mutex mutex;
  std::unique_ptr<CurlSession> session;
};

// The links of one run, by server, login and password.
class SmtpLinks {
 public:
  std::shared_ptr<SmtpLink> link(const MailUrl& url, const std::string& login, const std::string& password);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SmtpLink>> links_;
};

class SmtpTransport : public Transport {
 public:
  // Without a link the transport keeps its own connection.
  SmtpTransport(Account account, MailUrl url, std::string password, std::shared_ptr<SmtpLink> link = nullptr);
  Status send(const OutgoingMessage& mail) override;

 private:
  Account account_;
  MailUrl url_;
  std::string password_;
  std::shared_ptr<SmtpLink> link_;
};

}  // namespace vexra::platform::mailbox
