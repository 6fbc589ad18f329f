/*
 * Hashes and checks user passwords with libsodium's crypto_pwhash string format, which carries the
 * algorithm, its parameters and the salt inside the hash text itself.
 */
#include "core/password.h"

#include <sodium.h>

namespace vexra::core {

Result<std::string> hash_password(const std::string& password) {
  // sodium_init may be called again and again; it fails only with a negative value.
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium failed to start");
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Error(Errc::internal, "out of memory while hashing a password");
  }
  return std::string(out);
}

bool verify_password(const std::string& stored_hash, const std::string& password) {
  if (sodium_init() < 0 || stored_hash.empty()) return false;
  // Verification reads the cost parameters and salt from stored_hash, so hashes made with other
  // limits still verify.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace vexra::core
