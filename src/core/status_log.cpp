#include "core/status_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "core/file_routines.h"
#include "core/server.h"
#include "core/time_text.h"
#include "platform/text/case.h"

namespace fs = std::filesystem;

namespace vexra::core {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace {

// Appends one line, creating the file with its header when it is new, in one write so that
// lines of two processes never interleave. Never throws.
void append_daily_line(const fs::path& path, const std::string& header, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) text = header + '\n';
  text += line;
  text += '\n';
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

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

fs::path daily_log_path(const Server& server, std::chrono::system_clock::time_point when) {
  fs::path folder = trim_blanks(server.local.CentralPath);
  if (folder.empty()) folder = server.program_folder();
  return folder / ("VEXRALOG" + format_local(when, "%d-%m-%y") + ".TXT");
}

void subLogStatus(Server& server, std::string& message, bool window, bool is_error, bool to_file) {
  if (is_error) message = "ER:" + ascii_upper(message);
  auto now = server.now();
  if (window) server.host.set_status_cell(1, message);
  if (server.mail_client.VERBOSE || server.run.blnTesting) {
    std::string t = hhnnss(now);
    auto& rows = server.log.verbose_rows;
    rows.emplace_front(t, message);
    if (rows.size() > StatusLog::kVerboseRowLimit) rows.pop_back();
    server.run.blnVerboseShown = true;
    server.host.verbose_add(t + "\t" + message);
  }
  if (to_file || server.mail_client.LOGFILES) {
    append_daily_line(daily_log_path(server, now), "Vexra Server Log File " + long_stamp(now),
                      hhnnss(now) + "\t" + message);
  }
}

void log_line(Server& server, std::string message, bool to_file) {
  subLogStatus(server, message, false, false, to_file);
}

void log_error_line(Server& server, std::string message, bool to_file) {
  subLogStatus(server, message, false, true, to_file);
}

void log_failure(Server& server, std::string_view where, const Error& error) {
  std::string text = std::string(where) + ":" + error.message;
  subLogStatus(server, text, false, true, false);
}

void subAppendErrorLog(Server& server, std::string_view source, const Error* error,
                       std::string_view detail) {
  std::string folder(trim_blanks(server.local.CentralPath));
  if (folder.empty()) return;
  std::string number = error ? std::to_string(static_cast<int>(error->code)) : "0";
  std::string description = error ? error->message : "Not an error";
  std::string line = quote_field(short_stamp(server.now())) + "," + quote_field(GetComputerNameStr()) +
                     "," + quote_field(source) + "," + quote_field(detail) + "," +
                     quote_field(number) + "," + quote_field(description);
  std::ofstream out(fs::path(folder) / "ErrorLog.txt", std::ios::binary | std::ios::app);
  if (out) out << line << '\n';
}

Result<fs::path> save_verbose_list(Server& server) {
  fs::path folder = trim_blanks(server.local.CentralPath);
  if (folder.empty()) folder = server.program_folder();
  fs::path path = folder / ("VEXRA-REPORT" + format_local(server.now(), "%H-%M-%S") + ".TXT");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Error(Errc::io, "cannot create " + path.string());
  for (const auto& [t, m] : server.log.verbose_rows) out << t << "," << m << '\n';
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
