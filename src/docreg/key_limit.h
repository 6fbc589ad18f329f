// The key filter of the document system's length-limited text boxes (the template editor's
// fields, the support query's prompt family).
#pragma once

#include <string_view>

namespace vexra::docreg {

// A key typed into a full box (its text max_length characters or more) is swallowed (set to
// 0); backspace (8) always passes.
void LimitKeyLength(int& key_code, std::string_view text, int max_length);

}  // namespace vexra::docreg
