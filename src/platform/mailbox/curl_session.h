// One libcurl easy handle kept for a logon, so that its connection is reused between
// requests. Carries the login, the TLS rule and the last line the server said, for errors.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/mailbox/url.h"
#include "platform/result.h"

namespace vexra::platform::mailbox {

// Largest response this layer takes in unless a request says less or more; a bigger one is
// refused, not buffered.
inline constexpr size_t kMaxMailBytes = size_t{256} << 20;

class CurlSession {
 public:
  // `protocols`: what curl may speak ("imap,imaps"). Plain imap:// and smtp:// to another
  // machine must upgrade with STARTTLS; only loopback may stay in the clear.
  CurlSession(MailUrl url, std::string protocols);
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  void set_login(const std::string& user, const std::string& password);
  const MailUrl& url() const { return url_; }

  // Runs one request on `url` (custom command when not empty) and returns what the server
  // sent as data (custom commands: their untagged response lines). `what` names the step
  // in an error. More than `limit` bytes stops the transfer: Errc::refused.
  Result<std::string> request(const std::string& url, const std::string& custom,
                              const std::string& what, size_t limit = kMaxMailBytes);
  // As request without a custom command, writing what the server sends into the open file
  // `fd` rather than holding it.
  Status request_to_file(const std::string& url, int fd, const std::string& what, size_t limit = kMaxMailBytes);
  // Uploads `data` to `url` (IMAP APPEND; SMTP DATA after the envelope set by the caller).
  Result<std::string> upload(const std::string& url, std::string_view data, const std::string& what);

  CURL* handle() { return curl_; }
  // The last line the server answered with (never what we sent).
  const std::string& last_server_line() const { return last_line_; }
  // How many recipients (RCPT commands) the last request named, and what the server
  // answered to the last of them (a failed request ends with other lines, such as QUIT's).
  std::size_t recipients_named() const { return recipients_named_; }
  const std::string& recipient_answer() const { return recipient_answer_; }
  // The address of the last recipient named (what stood in its RCPT's angle brackets).
  const std::string& recipient_address() const { return recipient_address_; }
  // What the server answered to the sender (MAIL FROM), and to the message: its answer to
  // DATA when that was no go-ahead (354), else its answer to the message's end. Empty when
  // the request did not get that far.
  const std::string& sender_answer() const { return sender_answer_; }
  const std::string& message_answer() const { return message_answer_; }

  // An Error for a curl result, in words, naming the server; never the password.
  Error error_for(CURLcode rc, const std::string& what) const;

 private:
  Result<std::string> perform(const std::string& what);
  void reset_request();

  static size_t on_write(char* data, size_t size, size_t n, void* self);
  static size_t on_read(char* buffer, size_t size, size_t n, void* self);
  static int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

  MailUrl url_;
  std::string protocols_;
  CURL* curl_ = nullptr;
  std::string body_;
  int sink_fd_ = -1;  // where received data goes instead of body_, when set
  size_t received_ = 0;
  size_t limit_ = kMaxMailBytes;
  bool too_big_ = false;
  bool sink_failed_ = false;
  int sink_errno_ = 0;
  std::string_view upload_;
  size_t upload_pos_ = 0;
  std::string last_line_;
  std::size_t recipients_named_ = 0;
  // The SMTP step whose answer the next line the server sends is.
  enum class Awaiting { nothing, sender, recipient, data, message_end };
  Awaiting awaiting_ = Awaiting::nothing;
  std::string sender_answer_;
  std::string recipient_answer_;
  std::string message_answer_;
  std::string recipient_address_;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

}  // namespace vexra::platform::mailbox
