// Where requests from the back office meet the work thread. They arrive on the gateway
// listener's threads; each is served only while the work thread is not inside its work (at a
// safe point, or when it is idle), so that no request runs in the middle of a submission
// being filed. A request that cannot get in within its wait is answered "resend". The jobs
// reach safe points between mails and between tasks (mail/safe_point.h).
//
// EVENTS: the work thread's event queue takes this over: a request becomes an event served
// at the queue's safe points.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace vexra::app {

class InboundGate {
 public:
  // Work thread: enter its work (waiting for a request being served to end), and leave it.
  void enter();
  void leave();
  // Work thread, inside its work: lets the requests waiting now run, then goes on. Outside
  // its work (where requests get in anyway) it does nothing.
  void safe_point();
  // No request is served after this; waiting ones give up at once.
  void close();

  // Listener threads: runs serve when the work thread is outside its work, waiting at most
  // `wait`. nullopt when the wait ran out or the gate is closed.
  std::optional<int> serve(const std::function<int()>& serve, std::chrono::milliseconds wait);

  // Holds the gate for the life of the object (the work thread's work).
  class Work {
   public:
    explicit Work(InboundGate& gate) : gate_(gate) { gate_.enter(); }
    ~Work() { gate_.leave(); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

   private:
    InboundGate& gate_;
  };

 private:
  // Lets the next one in (a request done, or the work left).
  void release();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;    // the work thread or one request is inside
  bool working_ = false;  // the work thread is inside its work
  bool closed_ = false;
  int waiting_ = 0;      // requests waiting to get in
};

}  // namespace vexra::app
