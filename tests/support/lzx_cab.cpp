#include "support/lzx_cab.h"

#include <cstdint>

namespace vexra::testing {
namespace {

constexpr std::size_t kFrame = 32768;

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// LZX reads its bit stream as 16-bit little-endian words, most significant bit first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      word_ = static_cast<std::uint16_t>((word_ << 1) | ((value >> i) & 1));
      if (++used_ == 16) flush_word();
    }
  }
  // Pads to the next word boundary (a stored block always needs at least one pad bit
  // after its header, and the header is never a whole number of words long).
  std::string finish() {
    if (used_ > 0) bits(0, 16 - used_);
    return std::move(out_);
  }

 private:
  void flush_word() {
    put16(out_, word_);
    word_ = 0;
    used_ = 0;
  }
  std::string out_;
  std::uint16_t word_ = 0;
  int used_ = 0;
};

std::string lzx_frame(std::string_view raw, bool first) {
  BitWriter bw;
  if (first) bw.bits(0, 1);  // no E8 call translation
  bw.bits(3, 3);             // block type: uncompressed
  bw.bits(static_cast<std::uint32_t>(raw.size()) >> 8, 16);
  bw.bits(static_cast<std::uint32_t>(raw.size()) & 0xFF, 8);
  std::string out = bw.finish();
  for (int r = 0; r < 3; ++r) put32(out, 1);  // R0..R2
  out.append(raw);
  if (raw.size() & 1) out.push_back('\0');  // stored blocks end on a word boundary
  return out;
}

}  // namespace

std::string make_cab(const std::vector<CabFile>& files, CabCompression compression) {
  std::string folder_data;
  for (const auto& f : files) folder_data += f.data;

  std::string data_blocks;
  std::uint16_t blocks = 0;
  for (std::size_t off = 0; off < folder_data.size(); off += kFrame) {
    std::string_view raw = std::string_view(folder_data).substr(off, kFrame);
    std::string packed = compression == CabCompression::lzx ? lzx_frame(raw, off == 0) : std::string(raw);
    put32(data_blocks, 0);  // no checksum
    put16(data_blocks, static_cast<std::uint32_t>(packed.size()));
    put16(data_blocks, static_cast<std::uint32_t>(raw.size()));
    data_blocks += packed;
    ++blocks;
  }

  std::string file_entries;
  std::uint32_t offset = 0;
  for (const auto& f : files) {
    put32(file_entries, static_cast<std::uint32_t>(f.data.size()));
    put32(file_entries, offset);
    put16(file_entries, 0);                              // folder 0
    put16(file_entries, ((2024 - 1980) << 9) | (1 << 5) | 1);  // date
    put16(file_entries, 0);                              // time
    put16(file_entries, 0x20);                           // archive attribute
    file_entries += f.name;
    file_entries.push_back('\0');
    offset += static_cast<std::uint32_t>(f.data.size());
  }

  constexpr std::uint32_t kHeader = 36, kFolder = 8;
  const std::uint32_t files_at = kHeader + kFolder;
  const std::uint32_t data_at = files_at + static_cast<std::uint32_t>(file_entries.size());
  const std::uint32_t total = data_at + static_cast<std::uint32_t>(data_blocks.size());
  const std::uint16_t type = compression == CabCompression::lzx ? (3 | (21 << 8)) : 0;

  std::string cab = "MSCF";
  put32(cab, 0);
  put32(cab, total);
  put32(cab, 0);
  put32(cab, files_at);
  put32(cab, 0);
  cab.push_back(3);  // version 1.3
  cab.push_back(1);
  put16(cab, 1);  // folders
  put16(cab, static_cast<std::uint32_t>(files.size()));
  put16(cab, 0);  // flags
  put16(cab, 0x1234);  // set id
  put16(cab, 0);  // cabinet index
  put32(cab, data_at);
  put16(cab, blocks);
  put16(cab, type);
  return cab + file_entries + data_blocks;
}

}  // namespace vexra::testing
