// Writes ZIP files for tests with libarchive, with names and entry types as given (no
// checks), so tests can make hostile archives that the zip command refuses to write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexra::testing {

struct ZipEntry {
  enum class Type { file, directory, symlink };
  std::string name;
  std::string data;            // file contents, or the target of a symlink
  Type type = Type::file;
  std::uint64_t zeros = 0;     // when non-zero: the contents are this many zero bytes
};

struct ZipOptions {
  bool declare_sizes = true;   // false: sizes only after the data (streamed zip)
  bool deflate = true;
  std::string password;        // non-empty: traditional zip encryption
};

void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
               const ZipOptions& options = {});

}  // namespace vexra::testing
