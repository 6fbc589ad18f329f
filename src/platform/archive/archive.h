// In-process expansion of ZIP and cabinet (CAB: stored, MSZIP, LZX) attachments into one
// folder, in place of the zip control and the outside cabinet tool.
//
// What extraction guarantees:
//  - Every file lands directly in the destination folder, never elsewhere. Folders inside
//    the archive are flattened: "plans/site/a.pdf" comes out as "a.pdf" (the callers want
//    the files, not the tree). Two entries whose flattened names match without regard to
//    case refuse the archive rather than overwrite one another.
//  - Unsafe entries refuse the whole archive (Errc::refused), see names.h: absolute names,
//    drive letters, "..", device names, NUL. Symlinks, hardlinks and special files are never
//    created: such an entry refuses the archive too. Directory entries are skipped.
//  - All or nothing: files are written into a private staging folder beside the destination
//    and moved into place only when the whole archive was read. On any error nothing new
//    is left in or beside the destination.
//  - Limits (entries, bytes, expansion ratio, time) are checked while reading, and against
//    the sizes the archive declares before any data of an entry is written, so a bomb is
//    refused without filling the disk. Time is checked per entry and per 256 KiB block.
//  - Names are UTF-8: names stored as UTF-8 stay so; others are read in the legacy code
//    page of the format (IBM PC CP437 for ZIP, Windows-1252 for cabinets).
//  - A destination folder made by extraction is readable by the owner only (attachments
//    hold applicants' personal data).
//
// Errors: Errc::refused (unsafe name, link, a limit), Errc::parse (not a ZIP or cabinet,
// corrupt, truncated, bad checksum, unsupported compression), Errc::unsupported (encrypted
// entries: no password is ever tried), Errc::timeout (time budget spent), Errc::io (file
// system), Errc::not_found (no archive file).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::archive {

enum class Format { unknown, zip, cab };
const char* format_name(Format f);

// Tells the format by content: a ZIP local/empty/spanned signature at the start, or a ZIP
// end-of-central-directory record near the end (self-extracting or prefixed zips); "MSCF"
// for a cabinet. The file name plays no part. Errc::not_found / io when unreadable.
Result<Format> detect_format(const std::filesystem::path& file);

// Caps on one archive; the defaults suit mailed attachments and settings may override them.
struct Limits {
  std::uint64_t max_entries = 10'000;            // headers of any kind, folders included
  std::uint64_t max_total_bytes = 512ull << 20;  // expanded bytes of all entries together
  // Expanded bytes per byte of archive; applies only once more than ratio_floor bytes
  // have come out, so small, highly compressible documents pass.
  std::uint64_t max_ratio = 100;
  std::uint64_t ratio_floor = 32ull << 20;
  // Wall-clock budget of one listing or extraction; zero or less is spent at once.
  std::chrono::milliseconds time_budget{40'000};
};

enum class EntryKind { file, directory, symlink, hardlink, other };

struct Entry {
  std::string stored_name;             // as stored, decoded to UTF-8
  EntryKind kind = EntryKind::file;
  std::optional<std::uint64_t> size;   // expanded size as declared by the archive
  bool encrypted = false;
};

// The entries of an archive in stored order, without extracting; names are not judged
// (see safe_file_name). Subject to max_entries and time_budget.
Result<std::vector<Entry>> list_entries(const std::filesystem::path& archive,
                                        const Limits& limits = {});

struct ExtractedFile {
  std::filesystem::path path;   // final path: destination / file name
  std::string stored_name;      // name as stored in the archive (UTF-8)
  std::uint64_t size = 0;
};

// Extracts every file entry of `archive` into the folder `dest` (made when missing, with
// its parents; an existing same-named file in it is replaced, as the cabinet tool's /Y
// did). Returns the files written, in stored order.
Result<std::vector<ExtractedFile>> extract(const std::filesystem::path& archive,
                                           const std::filesystem::path& dest,
                                           const Limits& limits = {});

// The file that stands first by name (compare_names of names.h, then byte order): the one file
// of an attachment that goes on to registration. nullopt for an empty list.
std::optional<ExtractedFile> first_file(const std::vector<ExtractedFile>& files);

// The layer as an object, so that callers can be tested with FakeExtractor.
class Extractor {
 public:
  virtual ~Extractor() = default;
  virtual Result<std::vector<Entry>> list(const std::filesystem::path& archive) = 0;
  virtual Result<std::vector<ExtractedFile>> extract(const std::filesystem::path& archive,
                                                     const std::filesystem::path& dest) = 0;
};

// The real one: the free functions above with fixed limits.
class LibarchiveExtractor : public Extractor {
 public:
  explicit LibarchiveExtractor(Limits limits = {}) : limits_(limits) {}
  Result<std::vector<Entry>> list(const std::filesystem::path& archive) override;
  Result<std::vector<ExtractedFile>> extract(const std::filesystem::path& archive,
                                             const std::filesystem::path& dest) override;
  const Limits& limits() const { return limits_; }

 private:
  Limits limits_;
};

}  // namespace vexra::platform::archive
