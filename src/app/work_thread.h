// The one work thread: it runs the jobs and everything else that touches the Server. Other
// threads only post requests and wait on the futures they get back.
//
// - A job is refused as busy at once while another job is queued or running.
// - State reads and box answers are served by the idle loop, at every pump() and in every
//   nested loop (a box waiting for its answer), so they are answered while a job runs.
// - Gateway requests are held while a job runs, and served by the idle loop or at a safe point
//   (between mails or tasks) that the running job marks.
// An event runs at no safe point of its own unless it marks one.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/event_queue.h"
#include "platform/result.h"

namespace vexra::app {

namespace detail {
// The reply to a request whose function returns T: Result<T>, or T itself when it is a Result.
template <class T>
struct Reply {
  using type = Result<T>;
};
template <class T>
struct Reply<Result<T>> {
  using type = Result<T>;
};
template <class F>
using ReplyOf = typename Reply<std::invoke_result_t<F&>>::type;
}  // namespace detail

class WorkThread {
 public:
  WorkThread();
  // Stops the thread (see stop()).
  ~WorkThread();
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;

  // --- Any thread ---

  // Runs fn as the job `name`; refused with Errc::busy, at once, while another job is queued
  // or running.
  template <class F>
  std::future<detail::ReplyOf<F>> request_job(std::string name, F fn);

  // Runs fn as a request of a kind other than a job.
  template <class F>
  std::future<detail::ReplyOf<F>> request(EventKind kind, F fn);

  // The job queued or running, if any.
  std::optional<std::string> running_job() const;

  // Refuses every request not yet served (Errc::refused) and every later one; a box waiting
  // for its answer gets its default answer; the running job finishes; then joins the thread.
  // Called by the work thread itself, it only closes the queue.
  void stop();

  bool on_work_thread() const { return std::this_thread::get_id() == work_thread_id_.load(); }

  // --- The work thread only: elsewhere these serve nothing ---

  // Serves the reads and answers pending now (and gateway requests at a safe point).
  void pump();

  // A nested loop: serves reads and answers (and gateway requests at a safe point) until done()
  // holds. False when the thread is stopping (or this is not the work thread) and done() never
  // came.
  bool serve_until(const std::function<bool()>& done);

  // A point between mails or tasks: serves held gateway requests now.
  void safe_point();

  // While one is alive, the running code is between mails or tasks: gateway requests are
  // served at its pumps and in its boxes too.
  class SafeRegion {
   public:
    explicit SafeRegion(WorkThread& work);
    ~SafeRegion();
    SafeRegion(const SafeRegion&) = delete;
    SafeRegion& operator=(const SafeRegion&) = delete;

   private:
    WorkThread& work_;
  };

 private:
  template <class F>
  std::future<detail::ReplyOf<F>> post(EventKind kind, F fn, std::function<void()> settle);
  void loop();
  void run(Event& event);
  KindMask nested_kinds() const;

  EventQueue queue_;
  mutable std::mutex job_mutex_;
  std::optional<std::string> job_;
  int safe_depth_ = 0;  // work thread only
  std::atomic<std::thread::id> work_thread_id_{};
  std::thread thread_;  // last: starts once the rest is built
};

template <class F>
std::future<detail::ReplyOf<F>> WorkThread::post(EventKind kind, F fn, std::function<void()> settle) {
  using R = detail::ReplyOf<F>;
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  Event event;
  event.kind = kind;
  event.run = [promise, fn = std::move(fn), settle]() mutable {
    std::optional<R> reply;
    std::exception_ptr thrown;
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        fn();
        reply.emplace();
      } else {
        reply.emplace(fn());
      }
    } catch (...) {
      thrown = std::current_exception();
    }
    // Settled before the reply, so that whoever waits on it finds the thread free again.
    if (settle) settle();
    if (thrown) {
      promise->set_exception(thrown);
    } else {
      promise->set_value(std::move(*reply));
    }
  };
  event.refuse = [promise, settle] {
    if (settle) settle();
    promise->set_value(R(Error(Errc::refused, "the work thread has stopped")));
  };
  queue_.post(std::move(event));
  return future;
}

template <class F>
std::future<detail::ReplyOf<F>> WorkThread::request_job(std::string name, F fn) {
  using R = detail::ReplyOf<F>;
  {
    std::lock_guard lock(job_mutex_);
    if (job_) {
      std::promise<R> busy;
      busy.set_value(R(Error(Errc::busy, "Vexra Server is busy: " + *job_ + " is running")));
      return busy.get_future();
    }
    job_ = std::move(name);
  }
  return post(EventKind::job, std::move(fn), [this] {
    std::lock_guard lock(job_mutex_);
    job_.reset();
  });
}

template <class F>
std::future<detail::ReplyOf<F>> WorkThread::request(EventKind kind, F fn) {
  if (kind == EventKind::job) return request_job("job", std::move(fn));
  return post(kind, std::move(fn), nullptr);
}

}  // namespace vexra::app
