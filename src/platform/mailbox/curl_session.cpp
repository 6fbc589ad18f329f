#include "platform/mailbox/curl_session.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/mailbox/address.h"

namespace vexra::platform::mailbox {

// curl_easy_init may return null. Every request path then answers Errc::internal, and set_login
// does nothing.
CurlSession::CurlSession(MailUrl url, std::string protocols)
    : url_(std::move(url)), protocols_(std::move(protocols)), curl_(curl_easy_init()) {}

CurlSession::~CurlSession() {
  if (curl_) curl_easy_cleanup(curl_);
}

void CurlSession::set_login(const std::string& user, const std::string& password) {
  if (!curl_) return;
  curl_easy_setopt(curl_, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl_, CURLOPT_PASSWORD, password.c_str());
}

void CurlSession::reset_request() {
  body_.clear();
  received_ = 0;
  // Back to the default limit; request and request_to_file set their own right after, while upload
  // keeps this default.
  limit_ = kMaxMailBytes;
  too_big_ = false;
  sink_failed_ = false;
  last_line_.clear();
  recipients_named_ = 0;
  awaiting_ = Awaiting::nothing;
  sender_answer_.clear();
  recipient_answer_.clear();
  message_answer_.clear();
  recipient_address_.clear();
  errbuf_[0] = '\0';
  // Every option is set again on each request because the handle is reused: without the last two
  // lines, an earlier upload or custom command would stay in force.
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols_.c_str());
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server, not a big mail, is what ends a transfer.
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 120L);
  // imaps and smtps start in TLS, so USE_SSL is left alone. On plain schemes, a loopback host may
  // stay in the clear (TRY), and any other host must upgrade with STARTTLS (ALL) or fail.
  bool implicit_tls = url_.scheme == "imaps" || url_.scheme == "smtps";
  if (!implicit_tls) {
    curl_easy_setopt(curl_, CURLOPT_USE_SSL,
                     is_loopback_host(url_.host) ? static_cast<long>(CURLUSESSL_TRY)
                                                 : static_cast<long>(CURLUSESSL_ALL));
  }
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlSession::on_write);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &CurlSession::on_read);
  curl_easy_setopt(curl_, CURLOPT_READDATA, this);
  curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &CurlSession::on_debug);
  curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
  // The debug callback runs only in verbose mode, and it is the only way server and client lines
  // are seen here.
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, nullptr);
}

Result<std::string> CurlSession::request(const std::string& url, const std::string& custom,
                                         const std::string& what, size_t limit) {
  if (!curl_) return Error(Errc::internal, "libcurl cannot start");
  reset_request();
  limit_ = limit;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  if (!custom.empty()) curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, custom.c_str());
  return perform(what);
}

Status CurlSession::request_to_file(const std::string& url, int fd, const std::string& what, size_t limit) {
  if (!curl_) return Error(Errc::internal, "libcurl cannot start");
  reset_request();
  limit_ = limit;
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  // Set after reset_request, which leaves sink_fd_ untouched, and cleared afterwards so that later
  // requests buffer into body_ again.
  sink_fd_ = fd;
  auto r = perform(what);
  sink_fd_ = -1;
  // A failed write also makes curl report a write error; this check comes first so the error names
  // the local file rather than the server.
  if (sink_failed_) {
    return Error(Errc::io, clean_header_text(what) + ": cannot write a working copy: " + std::strerror(sink_errno_));
  }
  if (!r) return r.error();
  return ok_status();
}

Result<std::string> CurlSession::upload(const std::string& url, std::string_view data,
                                        const std::string& what) {
  if (!curl_) return Error(Errc::internal, "libcurl cannot start");
  reset_request();
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  // upload_ only views the caller's data, which must live through perform; it is cleared
  // afterwards so no view outlives the call.
  upload_ = data;
  upload_pos_ = 0;
  auto r = perform(what);
  upload_ = {};
  return r;
}

Result<std::string> CurlSession::perform(const std::string& what) {
  CURLcode rc = curl_easy_perform(curl_);
  // on_write returning 0 makes curl report a write error; checking too_big_ before rc turns that
  // into Errc::refused with the limit in words.
  if (too_big_) {
    return Error(Errc::refused, clean_header_text(what) + ": the server at " + url_.where() + " sent more than " +
                                    std::to_string(limit_) + " bytes; refused");
  }
  if (rc != CURLE_OK) return error_for(rc, what);
  return std::move(body_);
}

Error CurlSession::error_for(CURLcode rc, const std::string& what) const {
  // Any curl code not listed below stays Errc::mail.
  Errc code = Errc::mail;
  switch (rc) {
    case CURLE_LOGIN_DENIED: code = Errc::auth; break;
    case CURLE_REMOTE_FILE_NOT_FOUND: code = Errc::not_found; break;
    case CURLE_OPERATION_TIMEDOUT: code = Errc::timeout; break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // A server that cannot speak TLS as required (STARTTLS not offered off the loopback, a
    // handshake or certificate that fails) is as much out of reach as one down.
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: code = Errc::connection_lost; break;
    default: break;
  }
  std::string msg = clean_header_text(what) + " at " + url_.where() + " failed: " +
                    (errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(rc)));
  if (!last_line_.empty()) msg += " (server said: " + last_line_ + ")";
  return Error(code, msg);
}

size_t CurlSession::on_write(char* data, size_t size, size_t n, void* self) {
  auto* s = static_cast<CurlSession*>(self);
  size_t len = size * n;
  // The limit is inclusive: with limit 10 and 6 bytes received, a 4-byte chunk is taken (10) but a
  // 5-byte chunk is refused.
  if (s->received_ + len > s->limit_) {
    s->too_big_ = true;
    return 0;  // makes curl stop with a write error
  }
  s->received_ += len;
  if (s->sink_fd_ < 0) {
    s->body_.append(data, len);
    return len;
  }
  for (size_t done = 0; done < len;) {
    const ssize_t w = ::write(s->sink_fd_, data + done, len - done);
    // An interrupted write is retried, and short writes loop until the whole chunk is written.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      s->sink_failed_ = true;
      // A write that returns 0 sets no errno, so it is reported as ENOSPC.
      s->sink_errno_ = w < 0 ? errno : ENOSPC;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return len;
}

size_t CurlSession::on_read(char* buffer, size_t size, size_t n, void* self) {
  auto* s = static_cast<CurlSession*>(self);
  // Once all data is sent this returns 0, which curl takes as the end of the upload.
  size_t len = std::min(size * n, s->upload_.size() - s->upload_pos_);
  std::memcpy(buffer, s->upload_.data() + s->upload_pos_, len);
  s->upload_pos_ += len;
  return len;
}

int CurlSession::on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto* s = static_cast<CurlSession*>(self);
  // Each outgoing command resets awaiting_, so the reply to an unrecognised command (EHLO, QUIT)
  // is attributed to no step.
  if (type == CURLINFO_HEADER_OUT) {
    // Only the envelope's and DATA's verbs are looked at (and a RCPT for its address): what
    // else we send may hold the login.
    const auto is = [&](const char* verb) { return size >= 5 && strncasecmp(data, verb, 5) == 0; };
    const bool rcpt = is("RCPT ");
    // The bool adds 0 or 1, so every RCPT of the request is counted.
    s->recipients_named_ += rcpt;
    s->awaiting_ = rcpt ? Awaiting::recipient
                 : is("MAIL ") ? Awaiting::sender
                 : is("DATA\r") ? Awaiting::data
                 : Awaiting::nothing;
    if (rcpt) {
      const std::string_view line(data, size);
      // The address runs from the first '<' to the last '>': "RCPT TO:<a@b>\r\n" gives "a@b", and
      // a line without both brackets gives "".
      const auto open = line.find('<'), close = line.rfind('>');
      s->recipient_address_ =
          open != std::string_view::npos && close != std::string_view::npos && close > open
              ? clean_header_text(line.substr(open + 1, close - open - 1))
              : std::string();
    }
    return 0;
  }
  if (type != CURLINFO_HEADER_IN) return 0;
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return 0;
  s->last_line_ = clean_header_text(line.substr(0, 300));
  switch (s->awaiting_) {
    case Awaiting::sender: s->sender_answer_ = s->last_line_; break;
    case Awaiting::recipient: s->recipient_answer_ = s->last_line_; break;
    case Awaiting::data:
    // After a 354, the reply to the message's end overwrites message_answer_, so it holds the
    // final verdict. A refusal of DATA itself (such as 554) leaves awaiting_ at nothing, so that
    // refusal stays.
    case Awaiting::message_end: s->message_answer_ = s->last_line_; break;
    case Awaiting::nothing: break;
  }
  // After the go-ahead to DATA the message goes, and the next line answers its end.
  s->awaiting_ = s->awaiting_ == Awaiting::data && s->last_line_.starts_with("354") ? Awaiting::message_end
                                                                                     : Awaiting::nothing;
  return 0;
}

}  // namespace vexra::platform::mailbox
