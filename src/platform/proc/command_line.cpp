/*
 * Splits a command line into words with a small state machine: quote holds the open quote
 * character or 0, and in_word records whether a word has begun, even if it is still empty.
 */
#include "platform/proc/process.h"

namespace vexra::platform::proc {

Result<std::vector<std::string>> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;  // "" is an empty argument of its own
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // The split depends on in_word, not on whether word is empty: '' yields an empty argument,
      // while a run of blanks yields nothing.
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // A quote still open at the end fails, naming which quote character was left open.
  if (quote) return Error(Errc::parse, std::string("unclosed ") + quote + " in command line");
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace vexra::platform::proc
