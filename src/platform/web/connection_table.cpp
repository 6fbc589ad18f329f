/*
 * Keeps the served connections in a list under one mutex and picks which to shut down when a new
 * one arrives at a limit. A connection's thread calls admit, calls waiting before each read and
 * busy while answering, checks cut, and calls leave before closing its socket. close cuts each
 * waiting slot, and later waiting calls cut their own slot. A shutdown only wakes the thread, and
 * the slot stays counted until leave.
 */
#include "platform/web/connection_table.h"

#include <sys/socket.h>

#include <algorithm>

namespace vexra::platform::web {

struct ConnectionTable::Slot {
  int fd = -1;
  std::string peer;
  bool waiting = true;
  bool cut = false;
  std::chrono::steady_clock::time_point since;
};

ConnectionTable::ConnectionTable(Limits limits) : limits_(limits) {}

ConnectionTable::~ConnectionTable() = default;

bool ConnectionTable::make_room(const std::string* peer) {
  Slot* oldest = nullptr;
  for (Slot& s : slots_) {
    if (s.cut || !s.waiting || (peer && s.peer != *peer)) continue;
    if (!oldest || s.since < oldest->since) oldest = &s;
  }
  if (!oldest) return false;
  // Wakes the connection's thread, which then ends it; the socket stays open until it leaves.
  ::shutdown(oldest->fd, SHUT_RDWR);
  oldest->cut = true;
  return true;
}

ConnectionTable::Slot* ConnectionTable::admit(int fd, const std::string& peer) {
  std::lock_guard lock(mutex_);
  if (closed_) return nullptr;
  auto live = [this](const std::string* of) {
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [of](const Slot& s) {
      return !s.cut && (!of || s.peer == *of);
    }));
  };
  // The per-client limit is checked first. With per_client 32 and 32 live slots from that peer,
  // that peer's longest waiter is cut. A cut slot no longer counts as live, so the total check
  // that follows sees one fewer.
  if (live(&peer) >= limits_.per_client && !make_room(&peer)) return nullptr;
  if (live(nullptr) >= limits_.total && !make_room(nullptr)) return nullptr;
  slots_.push_back({fd, peer, true, false, std::chrono::steady_clock::now()});
  return &slots_.back();
}

bool ConnectionTable::waiting(Slot* slot) {
  std::lock_guard lock(mutex_);
  if (closed_ && !slot->cut) {
    ::shutdown(slot->fd, SHUT_RDWR);
    slot->cut = true;
  }
  // The wait is counted from when it began: from admission for a new connection, whose
  // thread may come to wait only after later ones were admitted.
  if (!slot->waiting) slot->since = std::chrono::steady_clock::now();
  slot->waiting = true;
  return !slot->cut;
}

void ConnectionTable::busy(Slot* slot) {
  std::lock_guard lock(mutex_);
  slot->waiting = false;
}

bool ConnectionTable::cut(const Slot* slot) const {
  std::lock_guard lock(mutex_);
  return slot->cut;
}

void ConnectionTable::leave(Slot* slot) {
  std::lock_guard lock(mutex_);
  // Removes the slot by address, which stays valid in a std::list while other slots come and go;
  // the Slot pointer must not be used after this.
  slots_.remove_if([slot](const Slot& s) { return &s == slot; });
}

void ConnectionTable::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Slot& s : slots_) {
    if (s.cut || !s.waiting) continue;
    ::shutdown(s.fd, SHUT_RDWR);
    s.cut = true;
  }
}

std::size_t ConnectionTable::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

}  // namespace vexra::platform::web
