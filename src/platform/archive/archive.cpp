/*
 * Builds entry listing and the choice of first file on the detail reader, and binds the extractor
 * object to the limits it was constructed with.
 */
#include "platform/archive/archive.h"

#include <algorithm>

#include "platform/archive/names.h"
#include "platform/archive/reader.h"

namespace vexra::platform::archive {

Result<std::vector<Entry>> list_entries(const std::filesystem::path& archive,
                                        const Limits& limits) {
  auto reader = detail::Reader::open(archive, limits);
  if (!reader) return reader.error();
  std::vector<Entry> entries;
  // next() gives an error, an empty optional at the end, or the next entry. An error drops
  // everything listed so far.
  while (true) {
    auto entry = (*reader)->next();
    if (!entry) return entry.error();
    if (!*entry) return entries;
    entries.push_back(std::move(**entry));
  }
}

std::optional<ExtractedFile> first_file(const std::vector<ExtractedFile>& files) {
  // Only file names are compared, not folders. Names that compare_names calls equal fall back to
  // byte order, so the pick does not depend on list order.
  auto first = std::min_element(files.begin(), files.end(), [](const auto& a, const auto& b) {
    std::string x = a.path.filename().string(), y = b.path.filename().string();
    int c = compare_names(x, y);
    return c != 0 ? c < 0 : x < y;
  });
  if (first == files.end()) return std::nullopt;
  return *first;
}

Result<std::vector<Entry>> LibarchiveExtractor::list(const std::filesystem::path& archive) {
  return list_entries(archive, limits_);
}

Result<std::vector<ExtractedFile>> LibarchiveExtractor::extract(
    const std::filesystem::path& archive, const std::filesystem::path& dest) {
  return archive::extract(archive, dest, limits_);
}

}  // namespace vexra::platform::archive
