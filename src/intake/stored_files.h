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

// Removes the files noted for `sub_id` that no register row names (what a filing taken back
// had stored); the note stays. False when one could not be settled (logged).
bool remove_unregistered_files(Server& server, const std::string& sub_id);

// Clears what interrupted submissions left under TEMPDIR: noted files no register row names
// (a look-up that fails keeps them), then the notes; for a submission that was never logged
// the register rows of its noted files first (with their folder links and workflows), which
// a kill between the register's and the server database's commits left behind; with AutoTempDelete also the work
// folders of submissions that were never logged, or that were registered (their folder
// would have gone). Each removal is logged.
void clear_interrupted_submissions(Server& server);

}  // namespace vexra::intake
