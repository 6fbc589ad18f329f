/*
 * Clears a typed key code once the text holds max_length characters; backspace is never cleared.
 */
#include "docreg/key_limit.h"

#include "core/text_routines.h"

namespace vexra::docreg {

void LimitKeyLength(int& key_code, std::string_view text, int max_length) {
  constexpr int kBackspace = 8;
  if (key_code != kBackspace && static_cast<long long>(core::CharCount(text)) >= max_length) key_code = 0;
}

}  // namespace vexra::docreg
