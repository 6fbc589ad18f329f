/*
 * Writes the status lines of one run to the status cell, the verbose list, an attached terminal
 * and the daily log file. It also appends error records to ErrorLog.txt in the server folder.
 * Every line is folded into one line by one_line, and an error line is marked "ER:" and
 * upper-cased. Secrets registered through add_secret are replaced with kHiddenText in the terminal
 * line and in last_error. The daily log path is VEXRALOG<dd-mm-yy>.TXT, in the trimmed server
 * folder or, failing that, the program's folder.
 */
#include "core/status_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/file_routines.h"
#include "core/local_config.h"
#include "core/server.h"
#include "core/time_text.h"
#include "platform/text/case.h"

namespace fs = std::filesystem;

namespace vexra::core {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace {

// Single quotes are doubled and line breaks become spaces, so each record stays on one line. For
// example, it's becomes 'it''s'.
std::string quote_field(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'') out += "''";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  out += "'";
  return out;
}

}  // namespace

namespace {

fs::path daily_path(const LocalConfig& local, const fs::path& program_file, std::chrono::system_clock::time_point when) {
  fs::path folder = trim_blanks(local.CentralPath);
  if (folder.empty()) folder = program_file.parent_path();
  // The date comes from format_local at the time of the line, so lines written after midnight go
  // to the next day's file.
  return folder / ("VEXRALOG" + format_local(when, "%d-%m-%y") + ".TXT");
}

}  // namespace

// Binds references to the parts of the server that logging needs, so the context must not outlive
// the server.
LogContext::LogContext(Server& server)
    : env(server.env), log(server.log), local(server.local), program_file(server.program_file),
      mail_client(server.mail_client), run(server.run) {}

fs::path daily_log_path(const Server& server, std::chrono::system_clock::time_point when) {
  return daily_path(server.local, server.program_file, when);
}

std::string one_line(std::string_view text) {
  // A value from outside (a mail's subject, a gateway's field) can be megabytes long: the
  // line keeps its start and its end, and says how much was left out between them.
  std::string cut;
  if (text.size() > kLineLimit) {
    auto boundary = [&](std::size_t at) {
      while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
      return at;
    };
    // The head keeps about three quarters of the limit and the tail about one quarter, plus the
    // marker text. The count in the marker is the exact number of bytes between the two cut
    // points.
    const std::size_t head = boundary(kLineLimit * 3 / 4);
    const std::size_t tail = boundary(text.size() - kLineLimit / 4);
    cut.append(text.substr(0, head))
        .append(" ...[" + std::to_string(tail - head) + " bytes left out]... ")
        .append(text.substr(tail));
    text = cut;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\r' && text[i] != '\n') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == ' ' || text[i] == '\t')) ++i;
    if (!out.empty() && i < text.size()) out += ' ';
  }
  return out;
}

namespace {

std::string without_secrets(const StatusLog& log, std::string text) {
  for (const auto& secret : log.secrets) {
    // The search restarts just past the inserted kHiddenText, so a secret that occurs inside the
    // marker text cannot be replaced again and again.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + std::strlen(kHiddenText))) {
      text.replace(at, secret.size(), kHiddenText);
    }
  }
  return text;
}

}  // namespace

void add_secret(const LogContext& ctx, const std::string& secret) {
  // Empty secrets are ignored, since they would match everywhere. Duplicates are stored once.
  if (secret.empty()) return;
  auto& s = ctx.log.secrets;
  if (std::find(s.begin(), s.end(), secret) == s.end()) s.push_back(secret);
}

void tell_terminal(const LogContext& ctx, std::string_view text) {
  // Hidden before the line is folded and cut, so that no cut leaves a piece of a secret.
  if (ctx.log.terminal) ctx.log.terminal(one_line(without_secrets(ctx.log, std::string(text))));
}

Status check_daily_log(Server& server) {
  const std::string central = std::string(platform::text::trim_blanks(server.local.CentralPath));
  std::error_code ec;
  // An empty server folder is allowed, because the daily log then falls back to the program's
  // folder.
  if (!central.empty() && !fs::is_directory(central, ec)) {
    return Error(Errc::not_found, "the server folder " + central + " (line 2 of " +
                                      local_config_file(server).string() + ") is not a folder that exists");
  }
  const fs::path path = daily_log_path(server, server.now());
  // Opening in append mode with O_CREAT creates the day's log if it is missing, and leaves an
  // existing log unchanged, as a test that it can be written.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error(Errc::io, "the daily log " + path.string() + " cannot be written: " + std::strerror(errno));
  ::close(fd);
  return ok_status();
}

void subLogStatus(const LogContext& ctx, std::string& message, bool window, bool is_error, bool to_file) {
  // The terminal gets the mixed-case "ER:" text with secrets hidden. After that, message itself is
  // rewritten in place to the upper-cased "ER:" form that the window and file use.
  if (is_error) {
    tell_terminal(ctx, "ER:" + message);
    ctx.log.last_error = one_line(without_secrets(ctx.log, message));
    message = "ER:" + ascii_upper(message);
  }
  const std::string line = one_line(message);
  auto now = ctx.env.now();
  if (window) ctx.env.host().set_status_cell(1, line);
  ctx.log.last_line = line;
  if (ctx.mail_client.VERBOSE || ctx.run.blnTesting) {
    std::string t = hhnnss(now);
    auto& rows = ctx.log.verbose_rows;
    // The newest row is at the front, and the oldest is dropped once the count passes
    // kVerboseRowLimit.
    rows.emplace_front(t, line);
    if (rows.size() > StatusLog::kVerboseRowLimit) rows.pop_back();
    ctx.run.blnVerboseShown = true;
    ctx.env.host().verbose_add(t + "\t" + line);
  }
  // LOGFILES in the mail client settings sends every line to the file, even when to_file is false.
  if (to_file || ctx.mail_client.LOGFILES) {
    // The header is passed as a callback, so its time stamp text is built only when the append
    // asks for it.
    ctx.log.daily_file.append(
        daily_path(ctx.local, ctx.program_file, now), [&] { return "Vexra Server Log File " + long_stamp(now); },
        hhnnss(now) + "\t" + line);
  }
}

void log_line(const LogContext& ctx, std::string message, bool to_file) {
  subLogStatus(ctx, message, false, false, to_file);
}

void log_error_line(const LogContext& ctx, std::string message, bool to_file) {
  subLogStatus(ctx, message, false, true, to_file);
}

void log_failure(const LogContext& ctx, std::string_view where, const Error& error) {
  // This runs first, so a lost connection or an authentication failure is recorded in the run
  // state before the line is logged.
  note_reach_failure(ctx, error);
  std::string text = std::string(where) + ":" + error.message;
  subLogStatus(ctx, text, false, true, false);
}

void note_reach_failure(const LogContext& ctx, const Error& error) {
  if (error.code == Errc::connection_lost || error.code == Errc::auth) ctx.run.reach_failed = true;
}

void subAppendErrorLog(Server& server, std::string_view source, const Error* error,
                       std::string_view detail) {
  subAppendErrorLog(server.local, server.now(), source, error, detail);
}

void subAppendErrorLog(const LocalConfig& local, std::chrono::system_clock::time_point now,
                       std::string_view source, const Error* error, std::string_view detail) {
  std::string folder(trim_blanks(local.CentralPath));
  // Nothing is written when there is no server folder; failing to open the file is silent too.
  if (folder.empty()) return;
  // A null error gives number "0" and description "Not an error". The six quoted fields, joined by
  // commas, are the time, the computer name, the source, the detail, the number and the
  // description.
  std::string number = error ? std::to_string(static_cast<int>(error->code)) : "0";
  std::string description = error ? error->message : "Not an error";
  std::string line = quote_field(short_stamp(now)) + "," + quote_field(GetComputerNameStr()) +
                     "," + quote_field(source) + "," + quote_field(detail) + "," +
                     quote_field(number) + "," + quote_field(description);
  std::ofstream out(fs::path(folder) / "ErrorLog.txt", std::ios::binary | std::ios::app);
  if (out) out << line << '\n';
}

Result<fs::path> save_verbose_list(Server& server) {
  fs::path folder = trim_blanks(server.local.CentralPath);
  if (folder.empty()) folder = server.program_folder();
  // The name carries only hours, minutes and seconds, and the file is truncated, so two saves in
  // the same second share one file.
  fs::path path = folder / ("VEXRA-REPORT" + format_local(server.now(), "%H-%M-%S") + ".TXT");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Error(Errc::io, "cannot create " + path.string());
  // Rows are written newest first, as "time,message" with no quoting.
  for (const auto& [t, m] : server.log.verbose_rows) out << t << "," << m << '\n';
  // Closing before the check catches write errors that appear only when the buffer is flushed.
  out.close();
  if (!out) return Error(Errc::io, "cannot write " + path.string());
  platform::ui::Box box;
  box.text = "File saved as " + path.string();
  box.icon = platform::ui::Icon::information;
  box.title = "Vexra Server";
  server.host.message_box(box);
  return path;
}

}  // namespace vexra::core
