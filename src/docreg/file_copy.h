// The one file copy of the system: source and destination are full file paths.
#pragma once

#include <filesystem>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {

enum class CopyOutcome {
  copied,          // the destination now holds the source's content
  kept_existing,   // the destination existed and overwrite was off: left alone
  source_missing,  // nothing to copy
};

// The start of the temporary names a copy to `destination` uses in its folder.
std::string copy_temporary_prefix(const std::filesystem::path& destination);

// Copies to a temporary name in the destination's folder and renames it into place, so a
// reader never sees a half-written file; the copy gets the usual mode of stored files
// (platform/files/file_mode.h), whatever the source's. A missing destination folder is made when
// make_folder is set, else it is an error. A file in use (permission denied) asks
// "Unable to copy file" (Retry/Cancel) a bounded number of times; other failures are shown
// ("subFileCopy:", title "Docvane File Error") and returned. No external command is run.
Result<CopyOutcome> subFileCopy(const core::DbContext& dbs, const std::filesystem::path& source,
                                const std::filesystem::path& destination, bool make_folder,
                                bool overwrite);

// A work copy that is thrown away once filed goes to `destination` (folders made, never
// replacing a file) as a second name of the same file where the file system allows, so its
// data is not written again, in the usual mode; elsewhere (another file system, no links) as
// subFileCopy.
Result<CopyOutcome> place_work_copy(const core::DbContext& dbs, const std::filesystem::path& source,
                                    const std::filesystem::path& destination);

}  // namespace vexra::docreg
