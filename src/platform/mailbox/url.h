// The store and transport URLs of an account.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::mailbox {

struct MailUrl {
  std::string scheme;  // lower case: maildir, imap, imaps, smtp, smtps
  std::string host;    // network schemes; IPv6 without brackets
  int port = 0;        // 0: the scheme's default
  std::string path;    // maildir: the absolute folder, percent-decoded

  // scheme://host:port/ for curl (brackets around IPv6), never with credentials.
  std::string base() const;
  // host:port for messages.
  std::string where() const;
};

// Errc::invalid_argument for anything else than scheme://host[:port][/] or
// maildir:///absolute/path; credentials inside the URL are refused so that they can never
// reach a log line.
Result<MailUrl> parse_mail_url(std::string_view url);

// Whether the host is this machine (localhost, 127.0.0.0/8, ::1).
bool is_loopback_host(const std::string& host);

}  // namespace vexra::platform::mailbox
