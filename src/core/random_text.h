// Random texts for names that must not repeat across installations or runs.
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace vexra::core {

// `bytes` random bytes from the system's generator, as lower-case hex (twice as many
// characters).
Result<std::string> random_hex(std::size_t bytes);

}  // namespace vexra::core
