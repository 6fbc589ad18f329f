// The files a submission copies into project storage, noted in its work folder before each
// copy until its rows are committed. A run killed in between leaves the note behind; the next
// check removes every noted file that no register row names, so storage never keeps a file
// of a submission that was not registered.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"
#include "store/general_settings.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

// Notes that `destination` is about to be stored as the register's FILEDESC `filedesc`.
Status note_stored_file(const store::GeneralSettings& settings, const std::string& sub_id,
                        const std::string& filedesc, const std::filesystem::path& destination);

// Drops the note once the submission's rows are committed.
void forget_stored_files(const store::GeneralSettings& settings, const std::string& sub_id);

// Clears what interrupted submissions left under TEMPDIR: noted files no register row names
// (a look-up that fails keeps them), then the notes; with AutoTempDelete also the work
// folders of submissions that were never logged, or that were registered (their folder
// would have gone). Each removal is logged.
void clear_interrupted_submissions(Server& server);

}  // namespace vexra::intake
