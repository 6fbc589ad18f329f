// Archive contents as the intake keeps them: every file of an attachment's archive in one
// folder of its own, under a plain name that is safe on disk, the archive's name kept as data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/result.h"

namespace vexra::intake {

struct ExpandedFile {
  std::string name;             // file name as the archive gives it (folders dropped)
  std::filesystem::path path;   // where it is on disk
};

// Extracts every file of `archive` into `dest` (see platform::archive::extract) and renames a
// file whose name is not a safe name to a safe one, unique in dest without regard to case
// ("A B.PDF" becomes "A_B.PDF", or "A_B_2.PDF" when that is taken). Stored order.
Result<std::vector<ExpandedFile>> expand_archive(platform::archive::Extractor& extractor,
                                                 const std::filesystem::path& archive,
                                                 const std::filesystem::path& dest);

// The file that stands first by its archive name (the one that goes on to registration), or
// nullptr for none.
const ExpandedFile* first_expanded(const std::vector<ExpandedFile>& files);

}  // namespace vexra::intake
