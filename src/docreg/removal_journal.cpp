/*
 * Keeps removal records as small text files in the REMOVALS folder under the central path.
 * write_intent stores one record and pending_intents lists the files left by earlier runs.
 * read_intent parses a file back, and clear_intent deletes it. Each file holds NAME=value lines
 * with backslashes and line ends escaped. File names begin with a nanosecond time stamp, so
 * sorting the names gives the order of writing.
 */
#include "docreg/removal_journal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files/atomic_file.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".intent";

fs::path journal_folder(const core::DbContext& dbs) {
  // trim_blanks removes the blanks padding CentralPath before REMOVALS is appended.
  return fs::path(std::string(platform::text::trim_blanks(dbs.local.CentralPath))) / "REMOVALS";
}

// One value a line: backslashes and line ends escaped.
std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Reverses escaped: \n and \r become line ends, any other escaped character stands for itself, and
// a backslash in last place is kept. Example: backslash, backslash, n reads the pair as one
// backslash and keeps n as a letter, so it is not taken for a line end.
std::string unescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Writes one character per choice, '1' or '0', in the fixed order that choices_of reads back by
// position. Example: only row and files set gives 10000001.
std::string flags(const DeleteChoices& c) {
  std::string out;
  for (bool b : {c.row, c.history, c.distribution, c.dev_history, c.part, c.parts_list, c.folder_links, c.files})
    out += b ? '1' : '0';
  return out;
}

// A short or missing CHOICES text leaves the remaining choices false, and any character other than
// '1' reads as false.
DeleteChoices choices_of(const std::string& text) {
  DeleteChoices c;
  bool* fields[] = {&c.row,  &c.history,    &c.distribution, &c.dev_history,
                    &c.part, &c.parts_list, &c.folder_links, &c.files};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = i < text.size() && text[i] == '1';
  return c;
}

}  // namespace

Result<fs::path> write_intent(const core::DbContext& dbs, const RemovalIntent& intent) {
  const fs::path folder = journal_folder(dbs);
  std::error_code ec;
  // create_directories reports no error for a folder that already exists, so only a real failure
  // returns.
  fs::create_directories(folder, ec);
  if (ec) return Error(Errc::io, "cannot make " + folder.string() + ": " + ec.message());
  std::ostringstream text;
  // The list fixes the order of the lines in the file. read_intent looks each key up by name, so
  // the order does not matter when reading.
  for (auto [name, value] : std::vector<std::pair<const char*, std::string>>{
           {"ACTION", intent.action},
           {"NUMBER", intent.number},
           {"SHEET", intent.sheet},
           {"KEY", intent.key},
           {"CHOICES", flags(intent.choices)},
           {"PARTNO", intent.part_no},
           {"STORED", intent.stored},
           {"FROM", intent.from},
           {"TO", intent.to},
           {"LISTS", intent.lists_archived ? "1" : "0"},
           {"PART", intent.part_archived ? "1" : "0"}}) {
    text << name << '=' << escaped(value) << '\n';
  }
  // Named by the time it was written, so that the next start takes the records in order.
  const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  fs::path path;
  // The pid and the counter keep names apart when writers share a stamp; the loop stops at the
  // first name not yet on disk.
  for (int n = 0; path.empty() || fs::exists(path, ec); ++n) {
    path = folder / (std::to_string(stamp) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) + kExtension);
  }
  VEXRA_TRY(platform::files::write_file_atomic(path, text.str()));
  return path;
}

Result<std::vector<fs::path>> pending_intents(const core::DbContext& dbs) {
  std::vector<fs::path> out;
  const fs::path folder = journal_folder(dbs);
  std::error_code ec;
  // A missing folder means no records yet, so the result is an empty list, not an error.
  if (!fs::is_directory(folder, ec)) return out;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    // Names starting with a dot are deleted, ignoring any failure, and are not listed. Other files
    // need the .intent extension.
    if (name.starts_with(".")) {
      std::error_code gone;
      fs::remove(p, gone);
    } else if (p.extension() == kExtension) {
      out.push_back(p);
    }
  }
  if (ec) return Error(Errc::io, "cannot list " + folder.string() + ": " + ec.message());
  // Sorting the paths as text gives time order while the stamps have the same number of digits.
  std::sort(out.begin(), out.end());
  return out;
}

Result<RemovalIntent> read_intent(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(Errc::io, "cannot read " + path.string());
  std::map<std::string, std::string> v;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    // Only the first '=' splits the line, so values may contain '='. Lines without one are
    // skipped, a repeated key keeps its last value, and missing keys read as empty.
    if (eq != std::string::npos) v[line.substr(0, eq)] = unescaped(line.substr(eq + 1));
  }
  RemovalIntent r;
  r.action = v["ACTION"];
  r.number = v["NUMBER"];
  r.sheet = v["SHEET"];
  r.key = v["KEY"];
  r.choices = choices_of(v["CHOICES"]);
  r.part_no = v["PARTNO"];
  r.stored = v["STORED"];
  r.from = v["FROM"];
  r.to = v["TO"];
  r.lists_archived = v["LISTS"] == "1";
  r.part_archived = v["PART"] == "1";
  // Only the action and the number are checked; every other field may be empty.
  if ((r.action != "DELETE" && r.action != "ARCHIVE") || r.number.empty()) {
    return Error(Errc::parse, path.string() + " is no removal record");
  }
  return r;
}

Status clear_intent(const fs::path& path) {
  std::error_code ec;
  // Removing a file that is already gone sets no error code, so clearing the same record twice
  // succeeds.
  fs::remove(path, ec);
  if (ec) return Error(Errc::io, "cannot remove " + path.string() + ": " + ec.message());
  return ok_status();
}

}  // namespace vexra::docreg
