/*
 * Turns the host's blocking dialogs into open boxes that the console answers later. A dialog call
 * pushes a Waiting onto waiting_ and keeps the work thread serving events until that Waiting has a
 * reply. The console's answer arrives as an answer event, and give applies it on the work thread
 * to the innermost box only. Nested dialogs stack, so an outer dialog resumes only after every box
 * above it has returned.
 */
#include "app/queued_host.h"

#include <utility>

namespace vexra::app {

namespace ui = platform::ui;

QueuedHost::Reply QueuedHost::wait_for_reply(OpenBox box, Reply if_stopped) {
  Waiting waiting{std::move(box), std::nullopt};
  // waiting lives in this frame; its pointer is popped before return, and any box opened while it
  // waits is pushed above it and popped first.
  waiting_.push_back(&waiting);
  // Other events, answers included, are served meanwhile. If this returns with no reply,
  // if_stopped becomes the result.
  work_.serve_until([&waiting] { return waiting.reply.has_value(); });
  waiting_.pop_back();
  return waiting.reply ? std::move(*waiting.reply) : std::move(if_stopped);
}

ui::Answer QueuedHost::message_box(const ui::Box& box) {
  // Without a reply the box's default answer stands. Each box takes the next id, so an answer
  // meant for an earlier box does not match a later one.
  Reply r = wait_for_reply(OpenBox{next_id_++, box}, ui::default_answer(box));
  return std::get<ui::Answer>(r);
}

std::optional<std::string> QueuedHost::wait_for_text(Shown shown) {
  Reply r = wait_for_reply(OpenBox{next_id_++, std::move(shown)}, std::optional<std::string>());
  return std::get<std::optional<std::string>>(std::move(r));
}

std::optional<std::string> QueuedHost::ask(const ui::Question& q) { return wait_for_text(q); }

std::optional<std::string> QueuedHost::edit_text(const ui::TextEdit& edit) { return wait_for_text(edit); }

std::optional<std::string> QueuedHost::ask_password(const std::string& title) { return wait_for_text(PasswordAsk{title}); }

std::optional<std::string> QueuedHost::open_file(const ui::FileDialog& dialog) { return wait_for_text(dialog); }

void QueuedHost::set_status_cell(int col, const std::string& text) { cells_[col] = text; }

std::optional<QueuedHost::OpenBox> QueuedHost::open_box() const {
  if (waiting_.empty()) return std::nullopt;
  // A copy of the innermost box, the only one give accepts.
  return waiting_.back()->box;
}

Status QueuedHost::give(int id, Reply reply) {
  // Only the innermost box is on screen; an answer to any other is stale.
  if (waiting_.empty() || waiting_.back()->box.id != id) {
    return Error(Errc::not_found, "no box " + std::to_string(id) + " is open");
  }
  Waiting& open = *waiting_.back();
  // A Box takes a button and every other shown kind takes text, so a reply of the wrong kind is
  // refused.
  const bool is_box = std::holds_alternative<ui::Box>(open.box.shown);
  const bool is_button = std::holds_alternative<ui::Answer>(reply);
  if (is_box != is_button) {
    return Error(Errc::invalid_argument,
                 is_box ? "box " + std::to_string(id) + " takes a button, not a text"
                        : "question " + std::to_string(id) + " takes a text, not a button");
  }
  // Only stores the reply; the predicate in wait_for_reply sees it and lets that dialog return.
  open.reply = std::move(reply);
  return {};
}

std::future<Status> QueuedHost::answer(int id, ui::Answer button) {
  // this is captured as a raw pointer, so the host must outlive the event. The future resolves
  // with give's status, e.g. not_found when box 3 is answered while box 4 is innermost.
  return work_.request(EventKind::answer, [this, id, button] { return give(id, button); });
}

std::future<Status> QueuedHost::answer(int id, std::optional<std::string> text) {
  return work_.request(EventKind::answer, [this, id, text = std::move(text)] { return give(id, text); });
}

}  // namespace vexra::app
