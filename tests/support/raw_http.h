// A bare HTTP client over a socket of its own, for tests that hold connections open, send
// half a request or a head without its body: what a hostile local process does to a
// listener. Every read is bounded by a generous deadline that only guards against a hang.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/text/case.h"

namespace vexra::testing {

class RawConnection {
 public:
  static constexpr std::chrono::seconds kHangLimit{30};

  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool send(const std::string& bytes) {
    std::size_t off = 0;
    while (fd_ >= 0 && off < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<std::size_t>(n);
    }
    return off == bytes.size();
  }

  // One answer: its status (0 when none came) and body; the head stays in `head`.
  struct Answer {
    int status = 0;
    std::string head;
    std::string body;
  };
  Answer answer() {
    Answer a;
    std::string got;
    std::size_t head_end = std::string::npos, want = std::string::npos;
    while (head_end == std::string::npos || got.size() < want) {
      const std::string more = read_some();
      if (more.empty()) break;
      got += more;
      if (head_end == std::string::npos && (head_end = got.find("\r\n\r\n")) != std::string::npos) {
        a.head = got.substr(0, head_end);
        want = head_end + 4 + content_length(a.head);
      }
    }
    if (head_end == std::string::npos || a.head.size() < 12) return a;
    a.status = std::stoi(a.head.substr(9, 3));
    a.body = got.substr(head_end + 4);
    return a;
  }

  // Whether the peer has closed the connection (reading gives its end), within the limit.
  bool closed_by_peer() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangLimit).count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }

 private:
  std::string read_some() {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangLimit).count())) <= 0) return "";
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }
  static std::size_t content_length(const std::string& head) {
    const auto at = vexra::platform::text::ascii_lower(head).find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  int fd_ = -1;
};

// A request as a browser or the back office sends it; extra_headers ("Name: value\r\n" each)
// may name a Host of their own.
inline std::string http_request(const std::string& method, const std::string& path, int port,
                                const std::string& body = "", const std::string& extra_headers = "") {
  std::string r = method + " " + path + " HTTP/1.1\r\n";
  if (extra_headers.rfind("Host:", 0) != 0 && extra_headers.find("\r\nHost:") == std::string::npos) {
    r += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  r += extra_headers;
  if (method == "POST") r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

}  // namespace vexra::testing
