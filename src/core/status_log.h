// The one status log of the server: the main window's status cell, the verbose list and the
// daily log file (<server folder>/VEXRALOG<DD-MM-YY>.TXT), plus the separate ErrorLog.txt.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "core/daily_log_file.h"
#include "platform/env.h"
#include "platform/result.h"

namespace vexra::core {

struct Server;
struct LocalConfig;
struct MailClientSettings;
struct RunState;

// The verbose list's rows, newest first: (time "hh:nn:ss", message). An unattended run can
// log millions of lines, so only the newest kVerboseRowLimit are kept; the daily file has all.
struct StatusLog {
  static constexpr std::size_t kVerboseRowLimit = 20000;
  std::deque<std::pair<std::string, std::string>> verbose_rows;
  // The newest line logged, whatever outputs it reached: the console's status cell shows it.
  std::string last_line;
  // The newest error line as the terminal got it (its own case, secrets hidden, without
  // "ER:"): what a run that ends says as its reason.
  std::string last_error;
  // The terminal of the run (standard error in the program; unset in tests): every error line
  // also goes here as the caller wrote it, "ER:" and the text in its own case, so that a path
  // in it can be copied.
  std::function<void(const std::string&)> terminal;
  // Texts the terminal never shows (passwords, tokens): each is written there as kHiddenText.
  std::vector<std::string> secrets;
  DailyLogFile daily_file;
};

// What writing to the status log uses: the platform (clock, the console's status cell and
// verbose list), the log itself, where the daily file goes (the server folder, else the
// program's), the switches that say which outputs get a line, and the run state it marks.
// Any Server converts to it.
struct LogContext {
  LogContext(Server& server);  // NOLINT(google-explicit-constructor): a Server is a LogContext

  platform::ui::Host& host() const { return env.host(); }

  platform::Env& env;
  StatusLog& log;
  const LocalConfig& local;
  const std::filesystem::path& program_file;
  const MailClientSettings& mail_client;
  RunState& run;
};

inline constexpr const char* kHiddenText = "********";

// Logs one line. With is_error the caller's text becomes "ER:" + its upper-cased form before
// anything else. The daily file gets the line when to_file is set or LOGFILES is on; the
// verbose list when VERBOSE or testing is on. Every output gets one line: line breaks inside
// the text (a database's multi-line message) become blanks. Failures to write are silent by
// design: the log must never stop the run.
void subLogStatus(const LogContext& ctx, std::string& message, bool window, bool is_error, bool to_file);

// Writes a line to the terminal only (with secrets hidden and on one line), when there is one.
void tell_terminal(const LogContext& ctx, std::string_view text);

// Adds a text that the terminal never shows; empty texts are ignored.
void add_secret(const LogContext& ctx, const std::string& secret);

// The text with its line breaks (and the blanks around them) folded into single blanks. A
// text of more than kLineLimit bytes keeps its first three quarters and last quarter of that
// (cut between UTF-8 characters) around a note of how many bytes were left out, so that no
// line of the log, the verbose list or the terminal carries more than a few KB.
inline constexpr std::size_t kLineLimit = 4096;
std::string one_line(std::string_view text);

// Convenience forms of subLogStatus for callers that do not need the rewritten text.
// log_error_line is for error lines whose whole text is fixed by the caller; a failure that
// arrives as an Error goes through log_failure.
void log_line(const LogContext& ctx, std::string message, bool to_file = false);
void log_error_line(const LogContext& ctx, std::string message, bool to_file = false);

// The one "log and go on" helper. Library code hands its Error back and does not log; the
// job (or the routine that the log names) reports it here once, as the error line
// "<where>:" followed by the error's text, and goes on. A failure of reach
// (note_reach_failure) is also noted for the run's exit status.
void log_failure(const LogContext& ctx, std::string_view where, const Error& error);

// Notes in the run state that a database, mailbox or mail server could not be reached when
// the error says so (a lost or refused connection, a refused logon); other errors are not
// noted. For callers that report an error without log_failure.
void note_reach_failure(const LogContext& ctx, const Error& error);

// Appends one line to <server folder>/ErrorLog.txt:
// 'dd/mm/yy hh:nn:ss','<computer>','<source>','<detail>','<number>','<description>'
// Apostrophes inside values are doubled. Nothing is written when the server folder is empty.
void subAppendErrorLog(Server& server, std::string_view source, const Error* error,
                       std::string_view detail);
void subAppendErrorLog(const LocalConfig& local, std::chrono::system_clock::time_point now,
                       std::string_view source, const Error* error, std::string_view detail);

// Whether the daily log can be written: the server folder, when one is set, is a folder, and
// today's file can be opened for appending (it is created when new). Without this a run
// would work on with nothing logged and no receipt made.
Status check_daily_log(Server& server);

// Path of the daily log file for the given time.
std::filesystem::path daily_log_path(const Server& server,
                                     std::chrono::system_clock::time_point when);

// "Save List" of the verbose window: writes <server folder>/VEXRA-REPORT<hh-nn-ss>.TXT (the
// original's fixed drive root does not exist here) and shows "File saved as <path>".
Result<std::filesystem::path> save_verbose_list(Server& server);

}  // namespace vexra::core
