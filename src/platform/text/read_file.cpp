/*
 * Reads a whole file into a string. It first checks that the file exists, is a regular file and is
 * no larger than max_bytes, so an oversized file is refused before any byte is read. After reading
 * it checks the size again.
 */
#include "platform/text/read_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vexra::platform::text {

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // Tested before ec, so a missing file reports Errc::not_found rather than the generic io error.
  if (status.type() == fs::file_type::not_found) {
    return Error(Errc::not_found, path.string() + ": no such file");
  }
  if (ec) return Error(Errc::io, path.string() + ": " + ec.message());
  if (!fs::is_regular_file(status)) return Error(Errc::io, path.string() + ": not a regular file");
  const auto size = fs::file_size(path, ec);
  if (ec) return Error(Errc::io, path.string() + ": " + ec.message());
  // With max_bytes of 0, every non-empty file is refused here.
  if (size > max_bytes) {
    return Error(Errc::refused, path.string() + ": file of " + std::to_string(size) +
                                    " bytes exceeds the limit of " + std::to_string(max_bytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(Errc::io, path.string() + ": cannot be opened for reading");
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  // istreambuf_iterator copies raw bytes with no newline or whitespace handling; the copy stops at
  // end of file or on an error, which in.bad() then shows.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Error(Errc::io, path.string() + ": read failed");
  // The file may have grown since it was measured.
  if (bytes.size() > max_bytes) {
    return Error(Errc::refused, path.string() + ": file exceeds the limit of " + std::to_string(max_bytes) + " bytes");
  }
  return bytes;
}

}  // namespace vexra::platform::text
