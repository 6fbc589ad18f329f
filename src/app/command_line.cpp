/*
 * Checks a command line made of bracketed options and returns it with each option name in
 * capitals. `check_command_line` scans from left to right and skips blanks. Each word must start
 * with "[" and have its "]" before any later "[". It must hold an "=" inside the brackets, name an
 * entry of `kOptions`, and be followed by a blank or the end. Every error comes from
 * `not_understood`, which appends the list built from `kOptions`.
 */
#include "app/command_line.h"

#include <string_view>

#include "platform/text/case.h"

namespace vexra::app {

namespace {

struct Option {
  const char* name;
  const char* shown_value;  // how the list shows it
};

// `shown_value` appears only in the error text, and the list follows this order.
constexpr Option kOptions[] = {{"START", "job"},      {"END", "AUTO"},        {"DATASET", "name"},
                               {"UPDATEIDFROM", "id"}, {"UPDATEIDTO", "id"},  {"TESTING", "TRUE"},
                               {"VERBOSE", "TRUE"},   {"UNIQUE", "FALSE"},    {"SINGLEPROFILE", "TRUE"},
                               {"LOGFILES", "FALSE"}};

// Only space and tab separate options; other whitespace counts as part of a word.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool known(const std::string& upper_name) {
  for (const auto& o : kOptions)
    if (upper_name == o.name) return true;
  return false;
}

std::string options_list() {
  std::string out;
  for (const auto& o : kOptions) out += std::string(out.empty() ? "" : " ") + "[" + o.name + "=" + o.shown_value + "]";
  return out;
}

Error not_understood(const std::string& what) {
  return Error(Errc::invalid_argument, "the command line holds " + what + "; the options are " + options_list() +
                                           ", names in any case (vexra --help)");
}

}  // namespace

Result<std::string> check_command_line(const std::string& command_line) {
  std::string out = command_line;
  const std::string_view text = command_line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_blank(text[pos])) {
      ++pos;
      continue;
    }
    // The word is used only in error messages. An option itself runs to its "]", so values may
    // hold blanks, as in "[DATASET=North Ward]".
    std::size_t word_end = pos;
    while (word_end < text.size() && !is_blank(text[word_end])) ++word_end;
    const std::string word(text.substr(pos, word_end - pos));
    if (text[pos] != '[') return not_understood("\"" + word + "\", which is not an option");
    // For "[START=A[END=AUTO]" the second "[" comes before the "]", so it is reported as an option
    // without its closing bracket.
    const std::size_t close = text.find(']', pos);
    const std::size_t next_open = text.find('[', pos + 1);
    if (close == std::string_view::npos || (next_open != std::string_view::npos && next_open < close)) {
      return not_understood("\"" + word + "\", an option without its closing \"]\"");
    }
    const std::string option(text.substr(pos, close + 1 - pos));
    const std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos || eq > close) {
      return not_understood("\"" + option + "\", which is not written [NAME=value]");
    }
    // "[=x]" gives an empty name, which `known` rejects.
    const std::string name = platform::text::ascii_upper(text.substr(pos + 1, eq - pos - 1));
    if (!known(name)) return not_understood("\"" + option + "\", and " + name + " is no option");
    // `out` and `text` keep the same offsets because every earlier replacement kept its length.
    out.replace(pos + 1, name.size(), name);  // ASCII folding keeps the length
    pos = close + 1;
    // "[START=X]]" leaves a "]" right after the option, which is reported as not an option.
    if (pos < text.size() && !is_blank(text[pos])) {
      std::size_t end = pos;
      while (end < text.size() && !is_blank(text[end])) ++end;
      return not_understood("\"" + std::string(text.substr(pos, end - pos)) + "\" after " + option +
                            ", which is not an option");
    }
  }
  return out;
}

}  // namespace vexra::app
