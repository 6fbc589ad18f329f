/*
 * Answers each ui call from a public queue, front first, after recording what was asked, so a test
 * scripts answers in the order the code under test will ask. Boxes and text questions have their
 * own queues. The editor, password and file dialogs share one queue, so their relative order
 * matters.
 */
#include "testing/scripted_host.h"

namespace vexra::testing {

using namespace platform::ui;

Answer ScriptedHost::message_box(const Box& box) {
  boxes.push_back(box);
  // Once answers runs out, each box gets default_answer for that box instead of failing.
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

namespace {
// An entry may itself be nullopt and is returned like any other; an empty queue also gives
// nullopt.
std::optional<std::string> next(std::vector<std::optional<std::string>>& queue) {
  if (queue.empty()) return std::nullopt;
  auto a = queue.front();
  queue.erase(queue.begin());
  return a;
}
}  // namespace

std::optional<std::string> ScriptedHost::edit_text(const TextEdit& edit) {
  // Fields are joined with '|' so a test can compare one string per dialog.
  dialogs.push_back(edit.title + "|" + edit.text);
  return next(dialog_answers);
}

std::optional<std::string> ScriptedHost::ask_password(const std::string& title) {
  dialogs.push_back(title);
  return next(dialog_answers);
}

std::optional<std::string> ScriptedHost::open_file(const FileDialog& dialog) {
  dialogs.push_back(dialog.title + "|" + dialog.filter + "|" + dialog.pattern + "|" + dialog.initial_folder);
  return next(dialog_answers);
}

void ScriptedHost::set_status_cell(int col, const std::string& text) { cells.emplace_back(col, text); }
void ScriptedHost::verbose_add(const std::string& line) { verbose.push_back(line); }

}  // namespace vexra::testing
