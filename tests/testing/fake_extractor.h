// A scripted Extractor for testing the callers of this layer: each archive (by file name)
// either yields the given files or fails with the given error, e.g. Errc::timeout.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/archive/archive.h"

namespace vexra::testing {

class FakeExtractor : public platform::archive::Extractor {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

  void add_archive(const std::string& file_name, Files files) { scripts_[file_name] = std::move(files); }
  void fail(const std::string& file_name, Error error) { scripts_[file_name] = std::move(error); }

  Result<std::vector<platform::archive::Entry>> list(const std::filesystem::path& archive) override;
  // Writes the scripted files into dest (made when missing). Unknown archives: not_found.
  Result<std::vector<platform::archive::ExtractedFile>> extract(const std::filesystem::path& archive,
                                             const std::filesystem::path& dest) override;

  // Archives asked for, in order.
  const std::vector<std::filesystem::path>& calls() const { return calls_; }

 private:
  using Script = std::variant<Files, Error>;
  Result<const Files*> find(const std::filesystem::path& archive);

  std::map<std::string, Script> scripts_;
  std::vector<std::filesystem::path> calls_;
};

}  // namespace vexra::testing
