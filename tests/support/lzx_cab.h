// Writes cabinets for tests, including LZX ones (which gcab cannot write): LZX data is
// made of stored (uncompressed) LZX blocks, one per 32 KiB frame, which every reader of the
// format accepts. Names are written as given, so tests can also make hostile cabinets.
#pragma once

#include <string>
#include <vector>

namespace vexra::testing {

struct CabFile {
  std::string name;
  std::string data;
};

enum class CabCompression { none, lzx };

// The bytes of a one-folder cabinet holding `files`.
std::string make_cab(const std::vector<CabFile>& files, CabCompression compression = CabCompression::lzx);

}  // namespace vexra::testing
