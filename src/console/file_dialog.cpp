/*
 * Serves the open-file dialog. folder_listing maps a folder as shown to its path on disk, lists it
 * with the given patterns, and returns names as shown; when the folder fails, it walks up to the
 * nearest parent that can be listed. typed_path resolves typed text against the listed folder.
 * dvCmdlg_FileBrowse loads a chosen file into a preview viewer and sets its view type.
 */
#include "console/file_dialog.h"

#include <filesystem>

#include "console/shown_names.h"
#include "docreg/server.h"
#include "platform/files/folder_list.h"
#include "platform/text/case.h"
#include "platform/text/charset.h"

namespace vexra::console {

void dvCmdlg_FileBrowse(docreg::Server& server, const std::string& file, docreg::Viewer* preview) {
  const std::string program = server.program_file.stem().string();
  // substr(0, 6) of a shorter stem takes the whole stem, so "DOCVA" compares unequal and the event
  // returns.
  if (!platform::text::ascii_iequals(std::string_view(program).substr(0, 6), "DOCVAN")) return;
  std::error_code ec;
  // With the error_code overload, a failed check counts as not a regular file rather than
  // throwing; a folder is refused as well.
  if (!preview || file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
  // What the viewer did with the old file or the new one is its own affair: the mode is set
  // either way.
  (void)preview->close_file("", 1);
  (void)preview->open_file(file, file);
  docreg::subSetRxViewType(server, 12, *preview);
}

namespace {

Result<Json> listing_of(const std::filesystem::path& shown_folder, const std::string& patterns) {
  auto folder = path_on_disk(shown_folder.string());
  if (!folder) return folder.error();
  auto list = platform::files::list_folder(folder->string(), patterns);
  if (!list) return list.error();
  Json entries = Json::array();
  for (const auto& e : *list) {
    entries.push_back({{"name", platform::text::utf8_or_legacy(e.name)}, {"folder", e.folder}});
  }
  return Json{{"folder", shown_path(*folder)}, {"entries", entries}};
}

}  // namespace

Result<Json> folder_listing(const std::string& shown_folder, const std::string& patterns) {
  std::error_code ec;
  // An empty folder stays empty, and its failure is returned as it is, with no walk upward.
  const std::filesystem::path asked = shown_folder.empty() ? "" : std::filesystem::absolute(shown_folder, ec);
  auto listing = listing_of(asked, patterns);
  if (listing || asked.empty()) return listing;
  // A folder not made yet (or gone, or closed) would leave the operator nowhere to go from:
  // the nearest one above is listed instead, with the reason.
  std::filesystem::path above = asked.lexically_normal();
  // A trailing "/" leaves no filename, e.g. "/a/sub/BORDERS/". Dropping it first means the first
  // step up reaches "/a/sub" rather than "/a/sub/BORDERS" again.
  if (!above.has_filename()) above = above.parent_path();
  // The root is still tried: from "/a", the step up gives "/", which is listed before the loop
  // ends on a path with no relative part. If nothing can be listed, the first error comes back.
  while (above.has_relative_path()) {
    above = above.parent_path();
    auto up = listing_of(above, patterns);
    if (!up) continue;
    (*up)["said"] = listing.error().message;
    return up;
  }
  return listing;
}

std::string typed_path(const std::string& typed, const std::string& shown_folder) {
  auto in_shown_folder = [&shown_folder](std::string_view text) {
    if (shown_folder.empty() || text.empty() || text.front() == '/') return std::string(text);
    return shown_folder + (shown_folder.back() == '/' ? "" : "/") + std::string(text);
  };
  const std::string as_typed = in_shown_folder(typed);
  const std::string trimmed = in_shown_folder(platform::text::trim_blanks(typed));
  // When trimming changes nothing, the disk is not consulted.
  if (trimmed == as_typed) return as_typed;
  auto on_disk = path_on_disk(as_typed);
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone still counts as existing
  // and keeps its blanks.
  return on_disk && std::filesystem::exists(std::filesystem::symlink_status(*on_disk, ec)) ? as_typed : trimmed;
}

}  // namespace vexra::console
