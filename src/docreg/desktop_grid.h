// The document system's desktop document list as the register's row routines see it: one
// row per document sheet, its cells, a tick and a folder picture.
#pragma once

#include <string>
#include <vector>

namespace vexra::docreg {

struct DesktopRow {
  std::vector<std::string> cells;  // cell 0 the folder mark; cells 5 and 6 number and sheet
  bool ticked = false;
  bool folder_picture = false;
  long data = 0;
  bool shown = false;
  std::vector<int> app_pictures;   // pictures set by ExtractAppIcons
};

struct DesktopGrid {
  std::vector<DesktopRow> rows;  // row 0 is the heading
  int current = 0;
};

}  // namespace vexra::docreg
