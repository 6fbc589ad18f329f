// The user-interface host: every message box, question, status cell and verbose-list line
// of the system goes through one Host. Command-line runs use the headless host (never waits
// for a person); manual mode uses the web console; tests bring their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexra::platform::ui {

enum class Icon { none, critical, question, exclamation, information };
enum class Buttons { ok, ok_cancel, abort_retry_ignore, yes_no_cancel, yes_no, retry_cancel };
enum class Answer { ok, cancel, abort, retry, ignore, yes, no };

struct Box {
  std::string text;
  std::string title;          // empty: the program's own title
  Icon icon = Icon::none;
  Buttons buttons = Buttons::ok;
  int default_button = 1;     // 1-based, as the buttons are listed
  bool fatal = false;         // the program ends after this box
};

// The answer a box gives when nobody is there to press a button: its default button.
Answer default_answer(const Box& box);

// A free-text question (support query and the like).
struct Question {
  std::string prompt;
  std::string title;
  std::string default_answer;
  bool filter = false;        // refuse , TAB LF CR " ' ;
  int max_length = 0;         // >0: an answer must be shorter than this
};

// The multi-line text editor; nullopt when cancelled.
struct TextEdit {
  std::string title;
  std::string text;
};

// An open-file dialog: `filter` is the caption shown ("Word Documents"), `pattern` the
// glob it stands for ("*.doc;*.dot").
struct FileDialog {
  std::string title;
  std::string filter;
  std::string pattern;
  std::string initial_folder;
};

class Host {
 public:
  virtual ~Host() = default;
  // Shows a box and returns the button pressed.
  virtual Answer message_box(const Box& box) = 0;
  // Asks for a text; nullopt when cancelled.
  virtual std::optional<std::string> ask(const Question& q) = 0;
  // The main window's status cell (row 0 of the status bar, column col).
  virtual void set_status_cell(int col, const std::string& text) = 0;
  // One line added at the top of the verbose list.
  virtual void verbose_add(const std::string& line) = 0;
  // Lets pending events run ("DoEvents"). Headless: nothing.
  virtual void pump() = 0;
  // Whether a person can answer (console) or not (headless, scripted).
  virtual bool interactive() const = 0;

  // Dialogs only a person can answer: with nobody there they are cancelled.
  virtual std::optional<std::string> edit_text(const TextEdit&) { return std::nullopt; }
  // A password; the text never comes back to be shown.
  virtual std::optional<std::string> ask_password(const std::string& /*title*/) {
    return std::nullopt;
  }
  // The chosen file's full path.
  virtual std::optional<std::string> open_file(const FileDialog&) { return std::nullopt; }
  // The main window's progress bar: `value` of `max` (max 0 hides it).
  virtual void set_progress(int /*value*/, int /*max*/) {}
};

// Command-line runs: every box becomes an error line through `log_error` (which the status log
// forces to the daily file) and gets its default answer at once. A fatal box does not end
// the process here: the caller unwinds and the run ends with a non-zero exit status.
class HeadlessHost : public Host {
 public:
  using LogFn = std::function<void(const std::string&)>;
  explicit HeadlessHost(LogFn log_error) : log_error_(std::move(log_error)) {}
  Answer message_box(const Box& box) override;
  std::optional<std::string> ask(const Question& q) override;
  void set_status_cell(int col, const std::string& text) override;
  void verbose_add(const std::string& line) override;
  void pump() override {}
  bool interactive() const override { return false; }

  void set_log(LogFn log_error) { log_error_ = std::move(log_error); }

 private:
  LogFn log_error_;
};

}  // namespace vexra::platform::ui
