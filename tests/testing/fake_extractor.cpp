/*
 * Scripted archives are looked up by file name alone, ignoring the directory. find records every
 * request, unknown ones included, before returning the scripted error or a pointer to the file
 * list. list reports each scripted file as a plain file with its content size. extract writes
 * every file into dest and stops at the first file it cannot write.
 */
#include "testing/fake_extractor.h"

#include <fstream>

namespace vexra::testing {
namespace fs = std::filesystem;
using platform::archive::Entry;
using platform::archive::EntryKind;
using platform::archive::ExtractedFile;

Result<const FakeExtractor::Files*> FakeExtractor::find(const fs::path& archive) {
  calls_.push_back(archive);
  auto it = scripts_.find(archive.filename().string());
  if (it == scripts_.end()) return Error(Errc::not_found, archive.string() + ": no such archive file");
  if (auto* e = std::get_if<Error>(&it->second)) return *e;
  // The pointer into scripts_ stays valid until add_archive or fail replaces that entry.
  return &std::get<Files>(it->second);
}

Result<std::vector<Entry>> FakeExtractor::list(const fs::path& archive) {
  auto files = find(archive);
  if (!files) return files.error();
  std::vector<Entry> out;
  for (const auto& [name, content] : **files) out.push_back({name, EntryKind::file, content.size(), false});
  return out;
}

Result<std::vector<ExtractedFile>> FakeExtractor::extract(const fs::path& archive, const fs::path& dest) {
  auto files = find(archive);
  if (!files) return files.error();
  std::error_code ec;
  // With an error_code, an existing dest is not an error; only a real failure returns io.
  fs::create_directories(dest, ec);
  if (ec) return Error(Errc::io, dest.string() + ": " + ec.message());
  std::vector<ExtractedFile> out;
  for (const auto& [name, content] : **files) {
    // trunc overwrites a file of the same name left by an earlier extract.
    std::ofstream f(dest / name, std::ios::binary | std::ios::trunc);
    f << content;
    if (!f) return Error(Errc::io, (dest / name).string() + ": cannot write");
    out.push_back({dest / name, name, content.size()});
  }
  return out;
}

}  // namespace vexra::testing
