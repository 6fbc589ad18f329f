// The connections an HTTP listener serves: by peer address, and whether each waits for a
// request's bytes (it may be cut off to make room) or is being answered (it is not). A client
// that holds connections open or idle cannot keep others out: past a limit, the connection
// that has waited longest is cut off for the new one. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

namespace vexra::platform::web {

class ConnectionTable {
 public:
  struct Limits {
    std::size_t total = 64;       // connections served at once
    std::size_t per_client = 32;  // of them from one peer address
  };
  struct Slot;  // one connection, owned by the table

  explicit ConnectionTable(Limits limits);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Takes in the connection on `fd` from `peer`, which starts out waiting. At a limit, the
  // waiting connection of that client (for the total: of anybody) that has waited longest is
  // cut off (its socket shut down); when none waits, or the table is closed, the new one is
  // refused: nullptr.
  Slot* admit(int fd, const std::string& peer);
  // The connection waits for a request's bytes again; false when it was cut off or the table
  // is closed (the caller then ends it).
  bool waiting(Slot* slot);
  // The connection is being answered: it is not cut off until it waits again.
  void busy(Slot* slot);
  bool cut(const Slot* slot) const;
  // Before the connection's socket is closed.
  void leave(Slot* slot);
  // Cuts off every waiting connection; every later one is refused or cut off as it waits.
  void close();

  std::size_t size() const;

 private:
  // Cuts off the longest-waiting connection (of `peer` when given); false when none waits.
  bool make_room(const std::string* peer);

  Limits limits_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;
  bool closed_ = false;
};

}  // namespace vexra::platform::web
