// Secrets at rest (mailbox passwords): sealed with libsodium's secretbox under a key kept in a
// file that only the service user can read. A stored value without the sealed marker is an
// older clear value and is taken as it stands.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::core {

// The key file of this installation: MAILBOX.KEY in the local folder.
std::filesystem::path secret_key_file(const DbContext& dbs);

bool is_sealed(std::string_view stored);

// Seals `clear` (a fresh nonce each time). The key file is made, mode 0600, on first use; an
// existing key file that others may read, or of the wrong size, is refused.
Result<std::string> seal_secret(const std::filesystem::path& key_file, const std::string& clear);

// The clear text of a stored value: a sealed one is opened, any other returned unchanged.
Result<std::string> open_secret(const std::filesystem::path& key_file, const std::string& stored);

}  // namespace vexra::core
