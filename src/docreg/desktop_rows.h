// The rows of the document system's desktop list, kept current when a document changes. The
// archive reaches LoadDesktopRow only while the list is on, which nothing in this server
// turns on; the routines are kept for that condition. Also the application pictures of the
// list and the viewer's display mode, both of the document system's own client code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "docreg/desktop_grid.h"
#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// Replaces the document's row (found by cells 5 and 6) or appends one. mode "SELECTED",
// "NOT-SELECTED", "ASGRID" (the found row's tick) or "" (the desktop table's tick).
void LoadDesktopRow(Server& server, const DocumentRecord& record, DesktopGrid& grid, const std::string& mode);

// The row text: "+" or "" for documents with or without documents under them, then one cell
// per column key; every cell followed by a tab. A failing cell is left empty.
void BuildDocGridRow(Server& server, const DocumentRecord& record, DesktopGrid& grid, std::string& row_text,
                     const std::vector<std::string>& column_keys, int rights);

// Whether the document is ticked in the desktop table of the current list kind.
Result<bool> IsDocSelected(Server& server, const std::string& number, const std::string& sheet);

// Whether PublishTag marks the document of that database key for publishing.
Result<bool> ReadPublishTag(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                            const std::string& key);

// Sets the row's two application pictures to the picture after each number its cells give.
void ExtractAppIcons(Server& server, DesktopGrid& grid, int row);

// The position less one of the application picture whose key is the cleaned key, searched
// from the twentieth; unchanged when none matches, "" for an empty key.
void FindIconIndex(Server& server, const std::string& key, std::string& index);

// A document preview viewer: its numbered members, as the display mode drives them, and the
// file it shows.
struct Viewer {
  std::function<Status(int member, int value)> set_property;
  std::function<Result<long>(int item, int state)> set_item;  // member 130
  std::function<Status(const std::string& file, int mode)> close_file;
  std::function<Status(const std::string& file, const std::string& name)> open_file;
};

// Puts the viewer into the display mode of a view type (0, 2, 5, 10, 11, 12; any other
// changes nothing). Each member that fails shows the box "subSetRxViewType:" and its error;
// the next one is still set.
void subSetRxViewType(Server& server, int view_type, Viewer& viewer);

}  // namespace vexra::docreg
