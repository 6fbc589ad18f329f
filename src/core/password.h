// User passwords are stored as salted one-way hashes (argon2id), never in a form that can be
// turned back into the password.
#pragma once

#include <string>

#include "platform/result.h"

namespace vexra::core {

Result<std::string> hash_password(const std::string& password);
bool verify_password(const std::string& stored_hash, const std::string& password);

}  // namespace vexra::core
