// The ui host of manual mode: a box or question raised on the work thread is kept as open
// state for the console to show, and the work thread waits for its answer in a nested loop
// that goes on serving state reads and answers (see WorkThread). Status cells are kept for
// state reads; the verbose rows are the status log's own.
#pragma once

#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/work_thread.h"
#include "platform/result.h"
#include "platform/ui/host.h"

namespace vexra::app {

class QueuedHost : public platform::ui::Host {
 public:
  explicit QueuedHost(WorkThread& work) : work_(work) {}

  // The Host contract, on the work thread. A box still open when the work thread stops gets its
  // default answer; a question, none (cancelled).
  platform::ui::Answer message_box(const platform::ui::Box& box) override;
  std::optional<std::string> ask(const platform::ui::Question& q) override;
  void set_status_cell(int col, const std::string& text) override;
  void verbose_add(const std::string&) override {}
  void pump() override { work_.pump(); }
  bool interactive() const override { return true; }
  std::optional<std::string> edit_text(const platform::ui::TextEdit& edit) override;
  std::optional<std::string> ask_password(const std::string& title) override;
  std::optional<std::string> open_file(const platform::ui::FileDialog& dialog) override;
  void set_progress(int value, int max) override { progress_ = {value, max}; }

  // The password dialog as the page shows it.
  struct PasswordAsk {
    std::string title;
  };

  using Shown = std::variant<platform::ui::Box, platform::ui::Question, platform::ui::TextEdit, PasswordAsk,
                             platform::ui::FileDialog>;
  // A box or dialog waiting for a person.
  struct OpenBox {
    int id = 0;  // new for every box raised
    Shown shown;
  };

  // Work thread (inside a state read): the innermost open box, and the status cells by column.
  std::optional<OpenBox> open_box() const;
  const std::map<int, std::string>& status_cells() const { return cells_; }
  // The progress bar: value of max (max 0: hidden).
  std::pair<int, int> progress() const { return progress_; }

  // Any thread: answers the open box `id` with a button, or the open question `id` with a text
  // (nullopt: cancelled); every dialog but a box takes a text. Refused with Errc::not_found when `id` is not the innermost open box,
  // with Errc::invalid_argument when a box is given a text or a question a button.
  std::future<Status> answer(int id, platform::ui::Answer button);
  std::future<Status> answer(int id, std::optional<std::string> text);

 private:
  using Reply = std::variant<platform::ui::Answer, std::optional<std::string>>;
  struct Waiting {
    OpenBox box;
    std::optional<Reply> reply;
  };

  Reply wait_for_reply(OpenBox box, Reply if_stopped);
  std::optional<std::string> wait_for_text(Shown shown);
  Status give(int id, Reply reply);

  WorkThread& work_;
  int next_id_ = 1;
  std::vector<Waiting*> waiting_;  // innermost last
  std::map<int, std::string> cells_;
  std::pair<int, int> progress_{0, 0};
};

}  // namespace vexra::app
