// What an open-file dialog shows of a folder: its sub-folders and the files that match a
// pattern list.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::files {

struct FolderEntry {
  std::string name;
  bool folder = false;
};

// Sub-folders first, then files matching any of the ';'-separated glob patterns ("*.doc;*.dot",
// without regard to case; empty: every file), each group in name order. Hidden entries are
// left out. Errc::not_found when the folder cannot be read.
Result<std::vector<FolderEntry>> list_folder(const std::string& folder, const std::string& patterns);

}  // namespace vexra::platform::files
