#include "console/file_dialog.h"

#include <filesystem>

#include "docreg/server.h"
#include "platform/text/case.h"

namespace vexra::console {

void dvCmdlg_FileBrowse(docreg::Server& server, const std::string& file, docreg::Viewer* preview) {
  const std::string program = server.program_file.stem().string();
  if (!platform::text::ascii_iequals(std::string_view(program).substr(0, 6), "DOCVAN")) return;
  std::error_code ec;
  if (!preview || file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
  // What the viewer did with the old file or the new one is its own affair: the mode is set
  // either way.
  (void)preview->close_file("", 1);
  (void)preview->open_file(file, file);
  docreg::subSetRxViewType(server, 12, *preview);
}

}  // namespace vexra::console
