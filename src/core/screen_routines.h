// Window layout files shared with the document system's workstation programs, and the
// window geometry computed from them. There are no native windows to place.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace vexra::core {

// Sizes in twips (1/1440 inch), whole numbers.
struct ScreenSize {
  long width = 28800;   // 1920 pixels at 15 twips each
  long height = 16200;  // 1080 pixels
};

struct ScreenLayout {
  long left = 0, width = 15000, top = 0, height = 11500;  // the main window
  long centre_x = 0, centre_y = 0;                         // where forms are centred
};

// Reads SCREEN.DAT of the local folder: comma-separated fields, left, width, top, height
// (twips; further fields are ignored). Out-of-range values, too few fields or no file give
// the default layout centred on `screen`. Never fails.
ScreenLayout LoadScreenLayout(const std::filesystem::path& local_folder, ScreenSize screen = {});

struct FormRect {
  double left = 0, top = 0, width = 0, height = 0;
};
// Puts the form's centre on the layout's centre; a left or top below -200 becomes 0.
void CentreForm(const ScreenLayout& layout, FormRect& form);

// The first line of TREEDIR.DAT in the server folder (spaces trimmed). A missing file is
// created holding the first two characters of the trimmed folder, which are then the root.
// An empty folder name is invalid_argument; a folder that cannot be read or written is io.
Result<std::string> LoadTreeRoot(const std::string& central_path);

}  // namespace vexra::core
