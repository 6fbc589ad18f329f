#include "testing/scripted_host.h"

namespace vexra::testing {

using namespace platform::ui;

Answer ScriptedHost::message_box(const Box& box) {
  boxes.push_back(box);
  if (answers.empty()) return default_answer(box);
  Answer a = answers.front();
  answers.erase(answers.begin());
  return a;
}

std::optional<std::string> ScriptedHost::ask(const Question& q) {
  questions.push_back(q);
  if (text_answers.empty()) return std::nullopt;
  auto a = text_answers.front();
  text_answers.erase(text_answers.begin());
  return a;
}

void ScriptedHost::set_status_cell(int col, const std::string& text) { cells.emplace_back(col, text); }
void ScriptedHost::verbose_add(const std::string& line) { verbose.push_back(line); }

}  // namespace vexra::testing
