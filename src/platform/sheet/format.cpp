/*
 * Decides what a spreadsheet file is from its bytes rather than its name, and maps formats to
 * extensions. detect_format reads the first 64 KiB. A zip goes to zip_format, which tells OOXML
 * from OpenDocument by their entries. A file with the compound-file signature is searched for an
 * encrypted-package stream name before being taken as .xls. output_extension prefers an explicit
 * format setting over the template's format.
 */
#include "platform/sheet/format.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>

#include "platform/sheet/template_cache.h"
#include "platform/text/case.h"

namespace vexra::platform::sheet {

namespace {

// An OOXML file with a password is an OLE2 compound file holding a stream of this name.
bool holds_encrypted_package(const std::string& head) {
  // Built once, with each character followed by a zero byte: the little-endian UTF-16 form of the
  // name.
  static const std::string name = [] {
    std::string s;
    for (char c : std::string("EncryptedPackage")) {
      s += c;
      s += '\0';
    }
    return s;
  }();
  return head.find(name) != std::string::npos;
}

Result<Format> zip_format(const std::filesystem::path& path) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Error(Errc::parse, path.string() + ": not a readable spreadsheet archive: " + msg);
  }
  Result<Format> out = Error(Errc::parse, path.string() + ": archive holds no spreadsheet");
  // A content-types entry, matched in any case, counts as OOXML and is checked before any mimetype
  // entry.
  if (zip_name_locate(z, "[Content_Types].xml", ZIP_FL_NOCASE) >= 0) {
    out = Format::xlsx;
  } else if (zip_int64_t i = zip_name_locate(z, "mimetype", 0); i >= 0) {
    std::array<char, 64> buf{};
    if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) {
      // At most 63 bytes are read, and only an exact match counts as OpenDocument. A zip holding
      // neither entry keeps the preset parse error.
      zip_int64_t n = zip_fread(f, buf.data(), buf.size() - 1);
      zip_fclose(f);
      if (n > 0 && std::string(buf.data(), static_cast<size_t>(n)) ==
                       "application/vnd.oasis.opendocument.spreadsheet")
        out = Format::ods;
    }
  }
  zip_discard(z);
  return out;
}

}  // namespace

const char* extension_of(Format f) {
  switch (f) {
    case Format::xlsx: return ".xlsx";
    case Format::xls: return ".xls";
    case Format::ods: return ".ods";
  }
  return ".xlsx";
}

Result<Format> parse_format(std::string_view name) {
  std::string n = text::ascii_lower(name);
  // Only one leading dot is dropped: ".XLS" becomes "xls", while "..xls" stays unknown.
  if (!n.empty() && n[0] == '.') n.erase(0, 1);
  if (n == "xlsx") return Format::xlsx;
  if (n == "xls") return Format::xls;
  if (n == "ods") return Format::ods;
  return Error(Errc::unsupported, "unknown spreadsheet format \"" + std::string(name) + "\"");
}

Result<Format> detect_format(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(Errc::not_found, path.string() + ": cannot open spreadsheet file");
  // The compound file's directory sits near the start in small files; 64 KiB covers it.
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.rfind("PK", 0) == 0) return zip_format(path);
  if (head.rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0) {
    // Also look at the first directory sector, wherever the header says it lies.
    std::string dir;
    if (head.size() >= 0x34) {
      // Reads a little-endian 16-bit value at offset o. head holds at least 0x34 bytes here, so
      // the reads at 0x30 and 0x32 stay in range.
      auto u16 = [&](size_t o) { return static_cast<unsigned>(static_cast<unsigned char>(head[o])) |
                                        static_cast<unsigned>(static_cast<unsigned char>(head[o + 1])) << 8; };
      unsigned shift = u16(0x1E);
      std::uint64_t sect = u16(0x30) | static_cast<std::uint64_t>(u16(0x32)) << 16;
      // Only shifts from 9 to 12 (512 to 4096 bytes) are used, which bounds both the shift and the
      // read. The sector lies one sector past the start: shift 9 and sect 3 give offset (3 + 1) <<
      // 9 = 2048.
      if (shift >= 9 && shift <= 12) {
        // The 64 KiB read may have hit the end of a small file and set the fail state. Without
        // clear, the seek and the read would do nothing.
        in.clear();
        in.seekg(static_cast<std::streamoff>((sect + 1) << shift));
        dir.resize(std::size_t{1} << shift);
        in.read(dir.data(), static_cast<std::streamsize>(dir.size()));
        // If the sector lies past the end, nothing is read and dir stays empty, so only head is
        // searched.
        dir.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
      }
    }
    if (holds_encrypted_package(head) || holds_encrypted_package(dir))
      return Error(Errc::unsupported,
                   path.string() + ": workbook is encrypted (password-protected) and cannot be opened");
    return Format::xls;
  }
  return Error(Errc::parse, path.string() + ": not a spreadsheet file (unknown content)");
}

Result<std::string> output_extension(const std::filesystem::path& template_path,
                                     std::string_view output_format) {
  // An empty output_format counts as none given. A bad one gets Errc::unsupported, and the
  // template is not looked at.
  if (!output_format.empty()) {
    auto f = parse_format(output_format);
    if (!f) return f.error();
    return std::string(extension_of(*f));
  }
  auto f = template_format(template_path);
  if (!f) return f.error();
  return std::string(extension_of(*f));
}

}  // namespace vexra::platform::sheet
