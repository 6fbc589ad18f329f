/*
 * Turns a failed write's errno or error_code into an Error whose code and message separate a full
 * or unwritable folder, named as its nearest existing ancestor, from other i/o failures.
 */
#include "platform/write_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vexra {

namespace {

// The folder itself, or the nearest one above it that exists: the one that could not take
// the new folder.
std::filesystem::path existing(std::filesystem::path folder) {
  std::error_code ec;
  // The error_code form of exists counts an unreadable path as missing instead of throwing; the
  // walk stops at the root, whose parent is itself.
  while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder.has_parent_path() &&
         folder.parent_path() != folder) {
    folder = folder.parent_path();
  }
  return folder;
}

}  // namespace

Error write_error(std::string_view what, const std::filesystem::path& where, int err) {
  const std::string why = std::strerror(err);
  std::string text(what);
  const std::filesystem::path folder = existing(where);
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return Error(Errc::no_space, text + ": the folder " + folder.string() + " is full (" + why + ")");
    case EACCES:
    case EPERM:
    case EROFS:
      return Error(Errc::unwritable, text + ": the folder " + folder.string() + " cannot be written (" + why + ")");
    default:
      return Error(Errc::io, text + ": " + why);
  }
}

Error write_error(std::string_view what, const std::filesystem::path& folder, std::error_code ec) {
  // Only these categories hold errno values; others become Errc::io with their own message.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    return write_error(what, folder, ec.value());
  }
  return Error(Errc::io, std::string(what) + ": " + ec.message());
}

}  // namespace vexra
