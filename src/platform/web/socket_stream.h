// One connection's bytes for the HTTP parser, with the limits that keep a slow or greedy
// client from holding the listener: each request must arrive before its deadline and within
// its byte budget (the head's, raised by the body's length once the head is accepted); a
// write waits at most a set time. Reads are buffered.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace vexra::platform::web {

class SocketStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  SocketStream(int fd, std::chrono::milliseconds write_wait) : fd_(fd), write_wait_(write_wait) {}

  // Waits up to `idle` for a request's first byte; false when none came or the peer left.
  bool wait_for_request(std::chrono::milliseconds idle);
  // A new request: its bytes must come before `deadline`, at most `budget` of them.
  void begin_request(Clock::time_point deadline, std::size_t budget);
  // The accepted head's body: `more` bytes beyond those read so far.
  void allow(std::size_t more) { budget_ = used_ + more; }
  // Whether a read failed (the deadline, the budget, the peer gone): the connection cannot
  // carry another request.
  bool broken() const { return broken_; }
  // Bytes read from the socket that the parser has not taken.
  std::size_t buffered() const { return end_ - begin_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Waits for the socket to become readable (POLLIN) or writable, at most `wait`.
  bool ready(short events, std::chrono::milliseconds wait) const;
  std::chrono::milliseconds left() const;

  int fd_;
  std::chrono::milliseconds write_wait_;
  Clock::time_point deadline_{};
  std::size_t budget_ = 0;
  std::size_t used_ = 0;  // bytes of this request handed to the parser
  bool broken_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;  // unread bytes in buffer_
};

}  // namespace vexra::platform::web
