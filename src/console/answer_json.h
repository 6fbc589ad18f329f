// The JSON text of an answer to the page.
#pragma once

#include <string>

#include "console/api.h"

namespace vexra::console {

// The answer as JSON text. A text in it that is not UTF-8 (a file or folder name off an old
// Windows share, a stored value that came from one) is sent as it is shown elsewhere, read as
// windows-1252, rather than failing the whole answer.
std::string answer_json(const Json& answer);

}  // namespace vexra::console
