/*
 * Gives the headless host's behaviour. Each box is logged as one line when a log function is set,
 * and is answered with its default button. Each question goes unanswered. Status and verbose
 * output are dropped. default_answer maps each button set to its answers in the order they are
 * listed.
 */
#include "platform/ui/host.h"

namespace vexra::platform::ui {

Answer default_answer(const Box& box) {
  static const std::vector<Answer> ok{Answer::ok};
  static const std::vector<Answer> ok_cancel{Answer::ok, Answer::cancel};
  static const std::vector<Answer> ari{Answer::abort, Answer::retry, Answer::ignore};
  static const std::vector<Answer> ync{Answer::yes, Answer::no, Answer::cancel};
  static const std::vector<Answer> yn{Answer::yes, Answer::no};
  static const std::vector<Answer> rc{Answer::retry, Answer::cancel};
  const std::vector<Answer>* list = &ok;
  switch (box.buttons) {
    case Buttons::ok: list = &ok; break;
    case Buttons::ok_cancel: list = &ok_cancel; break;
    case Buttons::abort_retry_ignore: list = &ari; break;
    case Buttons::yes_no_cancel: list = &ync; break;
    case Buttons::yes_no: list = &yn; break;
    case Buttons::retry_cancel: list = &rc; break;
  }
  // default_button is 1-based, and an out-of-range value falls back to the first button: yes_no
  // with 2 gives no, while 0 or 5 gives yes.
  int i = box.default_button - 1;
  if (i < 0 || i >= static_cast<int>(list->size())) i = 0;
  return (*list)[i];
}

Answer HeadlessHost::message_box(const Box& box) {
  if (log_error_) {
    const std::string text = box.title.empty() ? box.text : box.title + ": " + box.text;
    // One line: each line break (CR LF, or either alone) becomes one blank.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\r' || c == '\n') {
        // A CR directly followed by LF is taken as one break, so "a\r\nb" becomes "a b" with one
        // blank, not two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        line += ' ';
      } else {
        line += c;
      }
    }
    log_error_(line);
  }
  return default_answer(box);
}

std::optional<std::string> HeadlessHost::ask(const Question& q) {
  if (log_error_) log_error_("Question not answered in an unattended run: " + q.prompt);
  return std::nullopt;
}

void HeadlessHost::set_status_cell(int, const std::string&) {}
void HeadlessHost::verbose_add(const std::string&) {}

}  // namespace vexra::platform::ui
