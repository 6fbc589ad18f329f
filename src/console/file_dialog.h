// The open-file dialog's own events (the dialog itself is the ui host's).
#pragma once

#include <string>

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

}  // namespace vexra::console
