/*
 * Names archive formats and recognises a file as ZIP or cabinet by its bytes, whatever its
 * extension. detect_format first tests the leading bytes for a cabinet or ZIP signature. Failing
 * that, it scans the file's tail backwards for a ZIP end-of-central-directory record.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/archive/archive.h"

namespace vexra::platform::archive {
namespace fs = std::filesystem;

const char* format_name(Format f) {
  switch (f) {
    case Format::zip: return "ZIP";
    case Format::cab: return "cabinet";
    case Format::unknown: break;
  }
  return "unknown";
}

namespace {

// The end-of-central-directory record sits in the last 22 bytes plus a comment of up to
// 64 KiB; zips with data before them (self-extractors) are found only this way.
constexpr std::size_t kEocdWindow = 22 + 0xFFFF;

// Accepts the three ZIP signatures that can open a file: a local header, an end record (empty
// archive) or a spanning marker.
bool has_zip_start(std::string_view head) {
  return head.size() >= 4 && head.substr(0, 2) == "PK" &&
         (head.substr(2, 2) == std::string_view("\x03\x04", 2) ||
          head.substr(2, 2) == std::string_view("\x05\x06", 2) ||
          head.substr(2, 2) == std::string_view("\x07\x08", 2));
}

}  // namespace

Result<Format> detect_format(const fs::path& file) {
  std::error_code ec;
  auto st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found)
    return Error(Errc::not_found, file.string() + ": no such archive file");
  if (ec) return Error(Errc::io, file.string() + ": " + ec.message());
  if (!fs::is_regular_file(st)) return Error(Errc::parse, file.string() + " is not a file");
  std::uint64_t size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) return Error(Errc::io, file.string() + ": " + std::strerror(errno));

  std::string head(8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.size() >= 4 && head.substr(0, 4) == "MSCF") return Format::cab;
  if (has_zip_start(head)) return Format::zip;

  // Files shorter than 22 bytes cannot hold an end record.
  std::uint64_t tail_len = std::min<std::uint64_t>(size, kEocdWindow);
  if (tail_len < 22) return Format::unknown;
  std::string tail(static_cast<std::size_t>(tail_len), '\0');
  in.clear();
  in.seekg(static_cast<std::streamoff>(size - tail_len));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!in) return Error(Errc::io, file.string() + ": cannot read the end of the file");
  static const std::string_view eocd("PK\x05\x06", 4);
  // The scan runs from the last offset where a 22-byte record fits down to 0, so the record
  // nearest the end is tried first. Example: a 100-byte tail is searched from offset 78 down to 0.
  for (std::size_t pos = tail.size() - 22 + 1; pos-- > 0;) {
    if (std::string_view(tail).substr(pos, 4) != eocd) continue;
    // A real record's comment length reaches exactly, or nearly, to the end of the file.
    std::size_t comment = static_cast<unsigned char>(tail[pos + 20]) |
                          (static_cast<unsigned char>(tail[pos + 21]) << 8);
    if (pos + 22 + comment <= tail.size()) return Format::zip;
  }
  return Format::unknown;
}

}  // namespace vexra::platform::archive
