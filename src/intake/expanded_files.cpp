/*
 * Extracts an archive through the given Extractor and renames on disk each file whose name fails
 * is_safe_name, so every file ends up under a safe name. The safe names already present are
 * reserved first in `taken`. unique_safe_name then picks each new name against that set and adds
 * it, so no two files clash regardless of case. ExpandedFile keeps the archive's name in `name`
 * and the current disk location in `path`. first_expanded picks the leading file through
 * platform::archive::first_file, using archive names.
 */
#include "intake/expanded_files.h"

#include <set>
#include <system_error>

#include "docreg/storage_names.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"

namespace vexra::intake {
namespace fs = std::filesystem;
using platform::text::to_upper;

namespace {

// The safe form of name, made unique against `taken` (upper-cased names) by a counter
// before the extension.
std::string unique_safe_name(const std::string& name, std::set<std::string>& taken) {
  const std::string safe = platform::text::safe_name(name);
  std::string candidate = safe;
  // A name with no dot, or one dot that starts it, has no extension.
  std::string stem = docreg::StripExtension(safe);
  // When stripping leaves nothing, the whole safe name serves as the stem, so `ext` below comes
  // out empty and any counter goes after the full name.
  if (stem.empty()) stem = safe;
  const std::string ext = safe.substr(stem.size());
  // Names are compared upper-cased, so "a_b.pdf" clashes with "A_B.PDF". With "A_B.PDF" taken, the
  // stem is "A_B" and the extension ".PDF", and the loop tries "A_B_2.PDF", then "A_B_3.PDF", and
  // so on.
  for (int n = 2; taken.count(to_upper(candidate)); ++n) candidate = stem + "_" + std::to_string(n) + ext;
  // Recording the chosen name keeps later renames in the same expansion from picking it again.
  taken.insert(to_upper(candidate));
  return candidate;
}

}  // namespace

Result<std::vector<ExpandedFile>> expand_archive(platform::archive::Extractor& extractor,
                                                 const fs::path& archive, const fs::path& dest) {
  auto extracted = extractor.extract(archive, dest);
  if (!extracted) return extracted.error();

  std::vector<ExpandedFile> files;
  std::set<std::string> taken;
  // All safe names are reserved before any rename happens, so a file renamed early can never take
  // the name of a safe file that comes later in stored order.
  for (const auto& f : *extracted) {
    const std::string name = f.path.filename().string();
    files.push_back({name, f.path});
    if (platform::text::is_safe_name(name)) taken.insert(to_upper(name));
  }
  for (auto& f : files) {
    if (platform::text::is_safe_name(f.name)) continue;
    // The new name stays in the file's own folder.
    fs::path target = f.path.parent_path() / unique_safe_name(f.name, taken);
    std::error_code ec;
    fs::rename(f.path, target, ec);
    // The first failed rename ends the whole expansion with an error; files renamed before it keep
    // their new names on disk.
    if (ec) return Error(Errc::io, "cannot rename " + f.path.string() + " to " + target.string() + ": " + ec.message());
    // Only the path changes; `name` still holds the archive's name for matching and ordering.
    f.path = target;
  }
  return files;
}

const ExpandedFile* first_expanded(const std::vector<ExpandedFile>& files) {
  std::vector<platform::archive::ExtractedFile> by_name;
  // Each entry carries the archive name in both name fields, so first_file orders by archive names
  // alone, whatever the file is called on disk.
  for (const auto& f : files) by_name.push_back({f.name, f.name, 0});
  auto first = platform::archive::first_file(by_name);
  if (!first) return nullptr;
  // The match is by name, so when two entries share a name the earlier one in the vector is
  // returned.
  for (const auto& f : files)
    if (f.name == first->stored_name) return &f;
  return nullptr;
}

}  // namespace vexra::intake
