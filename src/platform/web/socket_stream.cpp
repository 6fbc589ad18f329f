/*
 * Feeds the HTTP parser one connection's bytes through a 4096-byte buffer under a per-request
 * deadline and byte budget, set by begin_request and widened by allow; once either runs out, or
 * the peer leaves, reads fail and the stream is marked broken.
 */
#include "platform/web/socket_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexra::platform::web {

namespace {

// Another address family leaves ip empty and port unchanged.
void address_of(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

bool SocketStream::ready(short events, std::chrono::milliseconds wait) const {
  pollfd p{fd_, events, 0};
  for (;;) {
    // A negative wait is clamped to zero, since poll blocks without end on a negative timeout.
    const int n = ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    // A hang-up is "ready" too: the read or write that follows sees it.
    return n > 0;
  }
}

std::chrono::milliseconds SocketStream::left() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
}

bool SocketStream::wait_for_request(std::chrono::milliseconds idle) {
  if (begin_ < end_) return true;
  if (!ready(POLLIN, idle)) return false;
  char byte;
  // The peek leaves the byte for read; zero means the peer closed.
  return ::recv(fd_, &byte, 1, MSG_PEEK) > 0;
}

void SocketStream::begin_request(Clock::time_point deadline, std::size_t budget) {
  deadline_ = deadline;
  budget_ = budget;
  used_ = 0;
}

bool SocketStream::is_readable() const { return begin_ < end_ || (left().count() > 0 && ready(POLLIN, left())); }

bool SocketStream::is_writable() const { return ready(POLLOUT, write_wait_); }

ssize_t SocketStream::read(char* ptr, std::size_t size) {
  // A spent budget fails any non-empty read and breaks the stream; a zero-size read just returns
  // 0.
  if (used_ >= budget_ || size == 0) {
    broken_ = broken_ || size > 0;
    return size > 0 ? -1 : 0;
  }
  // For example, budget 100 with 90 used cuts a 4096-byte read to 10.
  size = std::min(size, budget_ - used_);
  if (begin_ == end_) {
    ssize_t n = -1;
    // Past the deadline no recv is tried and n stays -1; recv returning 0 is the peer closing.
    if (left().count() > 0 && ready(POLLIN, left())) {
      do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) {
      broken_ = true;
      return n;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
  }
  const std::size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  used_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char* ptr, std::size_t size) {
  if (!is_writable()) return -1;
  ssize_t n;
  do {
    // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
    n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) address_of(a, ip, port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) address_of(a, ip, port);
}

}  // namespace vexra::platform::web
