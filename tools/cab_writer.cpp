/*
 * Builds an uncompressed cabinet in memory. All member data is joined into one stream, and every
 * offset and the total size are worked out before any byte is written. The output is then appended
 * in file order: header, the single folder entry, one file entry per member, and the stream cut
 * into CFDATA blocks, each with its own checksum. put16 and put32 write every multi-byte field
 * little-endian.
 */
#include "cab_writer.h"

#include <algorithm>
#include <ctime>

namespace vexra::tools {

namespace {

constexpr std::size_t kBlock = 32768;  // the most a CFDATA block may hold uncompressed
// Fixed sizes of each part: the 36-byte header, the 8-byte folder entry, 16 bytes per file entry
// before its name, and 8 bytes per data block before its bytes.
constexpr std::size_t kHeader = 36, kFolder = 8, kFileFixed = 16, kDataFixed = 8;

// Only the low 16 bits of v are written, low byte first; any higher bits are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The cabinet checksum: little-endian words XORed, the tail bytes folded in high first.
std::uint32_t checksum(const unsigned char* p, std::size_t n, std::uint32_t seed) {
  std::uint32_t sum = seed;
  // Each whole 4-byte group is read as a little-endian word and XORed in. For n = 6 there is one
  // word, and p[4], p[5] are left for the tail.
  for (; n >= 4; n -= 4, p += 4)
    sum ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  // The 1 to 3 leftover bytes form one word with the first leftover byte highest. For two bytes x,
  // y the tail is x<<8 | y.
  std::uint32_t tail = 0;
  switch (n) {
    case 3: tail |= std::uint32_t(*p++) << 16; [[fallthrough]];
    case 2: tail |= std::uint32_t(*p++) << 8; [[fallthrough]];
    case 1: tail |= *p;
  }
  return sum ^ tail;
}

}  // namespace

std::string make_stored_cab(const std::vector<CabMember>& members, std::int64_t unix_time) {
  std::string stream;
  std::size_t names = 0;
  for (const auto& m : members) {
    stream += m.data;
    names += m.name.size() + 1;
  }
  // There is always at least one block, so an empty stream still gets one zero-length block. 40000
  // bytes give (40000 + 32767) / 32768 = 2 blocks.
  const std::size_t blocks = std::max<std::size_t>(1, (stream.size() + kBlock - 1) / kBlock);
  const std::size_t files_at = kHeader + kFolder;
  // Each file entry takes 16 bytes plus its name and terminating NUL. Members "a" and "bc" give
  // names = 5, so data_at = 44 + 32 + 5 = 81.
  const std::size_t data_at = files_at + kFileFixed * members.size() + names;
  const std::size_t total = data_at + kDataFixed * blocks + stream.size();

  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm tm{};
  // Converting in UTC keeps the bytes independent of the machine's time zone.
  gmtime_r(&t, &tm);
  // DOS date packs years since 1980 from bit 9, month 1 to 12 from bit 5, and the day in bits 0 to
  // 4. The time halves the seconds, so an odd second rounds down.
  const std::uint32_t dos_date = std::uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const std::uint32_t dos_time = std::uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);

  std::string out;
  out.reserve(total);
  out += "MSCF";
  // Reserved fields are zero, then the cabinet size, then another reserved field, then the offset
  // of the first file entry.
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(total));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(files_at));
  put32(out, 0);
  out += '\x03';  // version 1.3
  out += '\x01';
  put16(out, 1);  // folders
  put16(out, static_cast<std::uint32_t>(members.size()));
  put16(out, 0);       // flags: no reserve, no previous or next cabinet
  put16(out, 0x5658);  // set id
  put16(out, 0);       // index in the set

  // Folder entry: offset of the first CFDATA block, number of blocks, compression type.
  put32(out, static_cast<std::uint32_t>(data_at));
  put16(out, static_cast<std::uint32_t>(blocks));
  put16(out, 0);  // no compression

  std::uint32_t offset = 0;
  for (const auto& m : members) {
    put32(out, static_cast<std::uint32_t>(m.data.size()));
    // The offset is the member's position in the folder's uncompressed stream, the sum of the
    // sizes of the members before it.
    put32(out, offset);
    put16(out, 0);  // folder 0
    put16(out, dos_date);
    put16(out, dos_time);
    put16(out, 0x20);  // archive
    out += m.name;
    out += '\0';
    offset += static_cast<std::uint32_t>(m.data.size());
  }

  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t from = b * kBlock;
    // The last block takes what remains. The inner min keeps the subtraction from wrapping when
    // the stream is empty, which gives n = 0.
    const std::size_t n = std::min(kBlock, stream.size() - std::min(from, stream.size()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data() + from);
    std::string sizes;
    put16(sizes, static_cast<std::uint32_t>(n));
    put16(sizes, static_cast<std::uint32_t>(n));
    // The data bytes are summed first and their result seeds the sum over the two equal size
    // fields, so the block header's sizes are covered too.
    const std::uint32_t sum =
        checksum(reinterpret_cast<const unsigned char*>(sizes.data()), sizes.size(), checksum(bytes, n, 0));
    put32(out, sum);
    out += sizes;
    out.append(stream, from, n);
  }
  return out;
}

}  // namespace vexra::tools
