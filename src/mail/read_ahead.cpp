#include "mail/read_ahead.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vexra::mail {
namespace fs = std::filesystem;
namespace mb = platform::mailbox;

namespace {

// Staging folders are named by the process that made them, so that one left by a process
// that died can be told from one in use.
void remove_stale_staging(const fs::path& root) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

}  // namespace

ReadAheadOptions default_read_ahead(const fs::path& staging) {
  const std::size_t cores = std::thread::hardware_concurrency();
  ReadAheadOptions o;
  o.threads = std::min<std::size_t>(4, cores > 1 ? cores - 1 : 0);
  o.depth = 2 * o.threads;
  o.staging = staging;
  return o;
}

fs::path staging_root(const fs::path& temp_folder) { return temp_folder / "VEXRA-READ"; }

struct ReadAhead::Pool {
  struct Slot {
    std::optional<mb::DetachedFetch> fetch;
    std::future<Result<mb::Message>> result;
  };

  mb::Store& store;
  std::vector<mb::MessageId> order;
  ReadAheadOptions options;
  fs::path staging;  // this process's folder, empty when nothing is staged
  std::vector<Slot> slots;
  std::size_t planned = 0;  // positions below this have been handed to the workers or left

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::packaged_task<Result<mb::Message>()>> queue;
  bool stopping = false;
  std::vector<std::thread> workers;

  Pool(mb::Store& s, std::vector<mb::MessageId> o, ReadAheadOptions opt)
      : store(s), order(std::move(o)), options(std::move(opt)), slots(order.size()) {
    if (options.threads == 0 || options.depth == 0) return;
    if (!options.staging.empty()) remove_stale_staging(options.staging);
  }

  // Workers and the staging folder come with the first mail the store lets be read ahead.
  void start() {
    if (!options.staging.empty()) {
      staging = options.staging / std::to_string(::getpid());
      std::error_code ec;
      fs::create_directories(staging, ec);
      if (ec) staging.clear();  // decoded at the mail's turn instead
    }
    for (std::size_t i = 0; i < options.threads; ++i) workers.emplace_back([this] { work(); });
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    slots.clear();  // the messages read ahead, with their staging folders
    if (!staging.empty()) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
    }
  }

  void work() {
    for (;;) {
      std::packaged_task<Result<mb::Message>()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }

  // Hands the positions up to `position` + depth to the workers.
  void plan(std::size_t position) {
    if (options.threads == 0 || options.depth == 0) return;
    const std::size_t until = std::min(order.size(), position + 1 + options.depth);
    for (; planned < until; ++planned) {
      Slot& slot = slots[planned];
      slot.fetch = store.detach_fetch(order[planned]);
      if (!slot.fetch) continue;
      if (workers.empty()) start();
      fs::path folder = staging.empty() ? fs::path() : staging / std::to_string(planned + 1);
      std::packaged_task<Result<mb::Message>()> task([read = slot.fetch->read, folder]() -> Result<mb::Message> {
        auto message = read();
        if (message && !folder.empty()) ignore_failure(message->stage_attachments(folder), "decoded at its turn");
        return message;
      });
      slot.result = task.get_future();
      {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(task));
      }
      wake.notify_one();
    }
  }

  Result<mb::Message> take(std::size_t position) {
    plan(position);
    Slot slot = std::move(slots[position]);
    if (slot.fetch && slot.result.valid()) {
      auto message = slot.result.get();
      if (message && slot.fetch->current()) return message;
      // A failure is reported as the fetch at its turn gives it; a mail moved meanwhile is
      // looked for where it is now.
    }
    return store.fetch(order[position]);
  }
};

ReadAhead::ReadAhead(mb::Store& store, std::vector<mb::MessageId> order, ReadAheadOptions options)
    : pool_(std::make_unique<Pool>(store, std::move(order), std::move(options))) {}

ReadAhead::~ReadAhead() = default;

Result<mb::Message> ReadAhead::take(std::size_t position) { return pool_->take(position); }

}  // namespace vexra::mail
