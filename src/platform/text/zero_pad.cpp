#include "platform/text/zero_pad.h"

namespace vexra::platform::text {

std::string zero_pad(long long value, std::size_t width) {
  const bool negative = value < 0;
  // Through unsigned, so the most negative value has a magnitude too.
  const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  const std::size_t used = digits.size() + (negative ? 1 : 0);
  if (used < width) digits.insert(0, width - used, '0');
  return negative ? "-" + digits : digits;
}

}  // namespace vexra::platform::text
