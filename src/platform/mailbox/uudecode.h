// Decoding of uuencoded content (Content-Transfer-Encoding x-uuencode), fed line by line so
// that a large body never has to be held whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::mailbox {

class UuDecoder {
 public:
  // Takes one line without its line end (a trailing CR is dropped) and appends the bytes it
  // holds to `out`. Lines before "begin" and after "end" are skipped. A data line shorter than
  // its length byte says is padded back with blanks (transports strip trailing blanks); one
  // longer than that by more than a check character, or holding a character that is not
  // uuencoding, is an Errc::parse error naming the line.
  Status line(std::string_view text, std::string& out);

  // Errc::parse unless the content ran from its "begin" line to its "end" line.
  Status finish() const;

 private:
  enum class State { before_begin, data, after_data, done };
  Error bad_line(const std::string& why) const;

  State state_ = State::before_begin;
  long line_no_ = 0;
};

}  // namespace vexra::platform::mailbox
