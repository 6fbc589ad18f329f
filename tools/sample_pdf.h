// Sample drawings: small but valid one-page PDFs padded to a chosen size with text that is
// not trivially compressible, as real scanned or exported drawings are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexra::tools {

// A PDF showing `title` of exactly `size` bytes, or of its least size when `size` is smaller.
// The padding is drawn from `seed`: the same arguments give the same bytes.
std::string sample_pdf(const std::string& title, std::size_t size, std::uint32_t seed);

}  // namespace vexra::tools
