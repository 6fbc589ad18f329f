// A ui host for tests: records every box, question and line, and answers from queues.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/host.h"

namespace vexra::testing {

// An empty queue gives the box's default answer (or no text).
class ScriptedHost : public platform::ui::Host {
 public:
  using Answer = platform::ui::Answer;
  using Box = platform::ui::Box;
  using Question = platform::ui::Question;

  Answer message_box(const Box& box) override;
  std::optional<std::string> ask(const Question& q) override;
  void set_status_cell(int col, const std::string& text) override;
  void verbose_add(const std::string& line) override;
  void pump() override { ++pumps; }
  bool interactive() const override { return false; }
  // The text editor, the password and the open-file dialogs answer from dialog_answers.
  std::optional<std::string> edit_text(const platform::ui::TextEdit& edit) override;
  std::optional<std::string> ask_password(const std::string& title) override;
  std::optional<std::string> open_file(const platform::ui::FileDialog& dialog) override;

  std::vector<Box> boxes;
  std::vector<Question> questions;
  std::vector<std::string> verbose;
  std::vector<std::pair<int, std::string>> cells;
  std::vector<Answer> answers;                          // consumed front first
  std::vector<std::optional<std::string>> text_answers; // consumed front first
  std::vector<std::optional<std::string>> dialog_answers;  // consumed front first
  std::vector<std::string> dialogs;  // each dialog's title, then what it was shown (text, folder)
  int pumps = 0;
};

}  // namespace vexra::testing
