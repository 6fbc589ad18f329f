// The open-file dialog's own events and what it lists (the dialog itself is the ui host's).
#pragma once

#include <string>

#include "console/api.h"
#include "docreg/desktop_rows.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::console {

// The file-browse event: inside the document system's own programs (whose executable names
// begin with "DOCVAN", in any case) a chosen file that exists is shown in the document
// system's preview viewer, in view type 12. This server is none of them and has no preview
// viewer (null), so here the event does nothing.
void dvCmdlg_FileBrowse(docreg::Server& server, const std::string& file, docreg::Viewer* preview);

// What the dialog lists of a folder given as it was shown (folder_list.h, shown_names.h):
// {folder, entries: [{name, folder}], said}, every name as shown. A relative folder is taken
// from the working folder. When the folder cannot be read, or names it as two entries show
// alike, the nearest folder above it that can be listed is, and `said` gives the reason the
// one asked for was not (no `said`: the folder asked for is the one listed). Errors: no
// folder from there up to the root can be listed (the reason for the one asked for).
Result<Json> folder_listing(const std::string& shown_folder, const std::string& patterns);

// The path that text typed into the dialog names, as shown. Text not beginning with "/" is
// taken from `shown_folder`, the folder the dialog lists (none: it stays as typed). Blanks
// around the text are no part of it unless, as typed, it names something on disk: a name that
// begins or ends with a blank must not become another's by trimming. A last "/" is kept.
std::string typed_path(const std::string& typed, const std::string& shown_folder);

}  // namespace vexra::console
