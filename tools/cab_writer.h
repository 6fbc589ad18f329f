// Writes cabinet files with no compression (one folder, stored CFDATA blocks of up to 32 KiB,
// each with its checksum), as planning portals send them. Names are written as given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexra::tools {

struct CabMember {
  std::string name;
  std::string data;
};

// The bytes of a cabinet holding `members` in order, all stamped with the DOS date and time
// of `unix_time` (UTC) so that the same input gives the same bytes.
std::string make_stored_cab(const std::vector<CabMember>& members, std::int64_t unix_time = 1709632800);

}  // namespace vexra::tools
