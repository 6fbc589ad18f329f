/*
 * Judges stored archive entry names and orders names with ASCII case ignored. safe_file_name walks
 * the name across both separator kinds and refuses absolute, drive, ".." and NUL forms. It then
 * checks the final component against device names and a length limit. compare_names gives the
 * ordering that is used here for equality and by callers for duplicate checks.
 */
#include "platform/archive/names.h"

#include <array>
#include <cctype>

namespace vexra::platform::archive {
namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equal_nocase(std::string_view a, std::string_view b) {
  return compare_names(a, b) == 0;
}

// Windows opens the device, not a file, for these names whatever the extension.
bool is_device_name(std::string_view file_name) {
  // The stem runs up to the first dot, with trailing blanks and dots stripped, so "prn .txt" and
  // "Aux.tar.gz" both yield a device stem.
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> fixed = {"con", "prn", "aux", "nul"};
  for (auto d : fixed)
    if (equal_nocase(stem, d)) return true;
  // COM or LPT followed by exactly one digit; "COM10" has a five-byte stem and is not matched.
  if (stem.size() == 4 && std::isdigit(static_cast<unsigned char>(stem[3])) &&
      (equal_nocase(stem.substr(0, 3), "com") || equal_nocase(stem.substr(0, 3), "lpt")))
    return true;
  return false;
}

Error refuse(std::string_view stored_name, const char* why) {
  return Error(Errc::refused, "archive entry \"" + std::string(stored_name) + "\" " + why);
}

}  // namespace

Result<std::string> safe_file_name(std::string_view stored_name) {
  if (stored_name.find('\0') != std::string_view::npos)
    return refuse(stored_name, "holds a NUL character");
  if (stored_name.empty()) return Error(Errc::refused, "archive entry has an empty name");
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  if (is_sep(stored_name.front())) return refuse(stored_name, "has an absolute path");
  if (stored_name.size() >= 2 && stored_name[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(stored_name[0])))
    return refuse(stored_name, "names a drive");

  std::string_view last;
  std::size_t start = 0;
  // Each pass takes the text from start to the next separator; an empty part, as in "a//b", passes
  // unnoticed, and last ends as the text after the final separator.
  while (true) {
    std::size_t end = start;
    while (end < stored_name.size() && !is_sep(stored_name[end])) ++end;
    last = stored_name.substr(start, end - start);
    if (last == "..") return refuse(stored_name, "climbs out of its folder (\"..\")");
    if (end == stored_name.size()) break;
    start = end + 1;
  }
  // A trailing separator leaves last empty, as in "folder/".
  if (last.empty() || last == ".") return refuse(stored_name, "has no file name");
  if (is_device_name(last)) return refuse(stored_name, "is a device name");
  if (last.size() > 255) return refuse(stored_name, "has a file name longer than 255 bytes");
  return std::string(last);
}

int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Letters compare as upper case, so '_' (0x5F) sorts after 'Z' (0x5A) and thus after every
    // letter.
    char x = upper(a[i]), y = upper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  // With a shared prefix, the shorter name sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace vexra::platform::archive
