// An OOXML package (a zip of named parts) held in memory. Parts are read on demand; on
// save, changed parts are written anew and every other entry is copied as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/files/atomic_file.h"

namespace vexra::platform::sheet {

// Limits against hostile files.
inline constexpr std::size_t kMaxPackageBytes = 256u << 20;  // the file itself
inline constexpr std::size_t kMaxPartBytes = 64u << 20;      // one XML part, unpacked

class Package {
 public:
  // Errc::parse for a corrupt or non-zip file, Errc::refused beyond the limits.
  static Result<Package> open(const std::filesystem::path& path);

  // Another package over the same file bytes, with this one's changes: each has its own
  // reader, so copies may be used apart.
  Result<Package> copy() const;

  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  // Part names are given without a leading '/', and matched without regard to case.
  bool has(std::string_view part) const;
  Result<std::string> read(std::string_view part) const;
  void replace(std::string_view part, std::string data);
  void remove(std::string_view part);

  // Writes the package with its changes to dest, atomically.
  Status save(const std::filesystem::path& dest, files::Sync sync = files::Sync::durable) const;

 private:
  struct Zip;
  explicit Package(std::unique_ptr<Zip> z);
  static Result<Package> over(std::shared_ptr<const std::string> bytes, const std::string& label);
  std::unique_ptr<Zip> zip_;
  std::map<std::string, std::string> replaced_;  // by lower-case part name
  std::set<std::string> removed_;                // lower-case part names
};

// The part a relationship target names: relative to the folder of the source part
// ("worksheets/sheet1.xml" from "xl/workbook.xml") or absolute ("/xl/worksheets/sheet1.xml").
std::string resolve_part(std::string_view source_part, std::string_view target);

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string rels_part_of(std::string_view part);

}  // namespace vexra::platform::sheet
