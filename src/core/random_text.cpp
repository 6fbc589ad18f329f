/*
 * Produces the given number of random bytes from libsodium as lowercase hex text.
 */
#include "core/random_text.h"

#include <sodium.h>

#include <vector>

namespace vexra::core {

Result<std::string> random_hex(std::size_t bytes) {
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium failed to start");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex needs two characters per byte plus a terminating NUL, which pop_back removes;
  // 16 bytes give 32 characters, and 0 bytes give "".
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
  out.pop_back();
  return out;
}

}  // namespace vexra::core
