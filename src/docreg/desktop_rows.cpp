/*
 * Builds the desktop list's row for one document and keeps the list's rows current, then answers
 * the lookups those rows need. BuildDocGridRow turns a record into tab-ended text: a folder mark,
 * then one cell per column key. LoadDesktopRow splits that text into cells and either replaces the
 * row whose cells 5 and 6 hold the same number and sheet or appends a new row. It then ticks the
 * row by the mode it is given and, when asked, fills the row's application pictures.
 * IsDocSelected, ReadPublishTag and FindIconIndex read the desktop table, the PublishTag table and
 * the picture keys for the cells. subSetRxViewType sets a viewer's members for a view type.
 */
#include "docreg/desktop_rows.h"

#include <array>
#include <cstdlib>

#include "core/boxes.h"
#include "core/file_routines.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "docreg/folders.h"
#include "docreg/server.h"
#include "docreg/storage_names.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
using core::CleanStr;

namespace {

std::string q(const char* name) { return db::quote_ident(name); }

std::string upper(std::string_view text) { return platform::text::ascii_upper(text); }

// A number outside 1 to 10 gives an empty cell. "DVUSER11" gives 11, and "DVUSERX" gives 0 from
// atoi.
std::string user_field(const DocumentRecord& r, int n) {
  const std::array<const std::string*, 10> fields = {&r.DVUSER1, &r.DVUSER2, &r.DVUSER3, &r.DVUSER4, &r.DVUSER5,
                                                     &r.DVUSER6, &r.DVUSER7, &r.DVUSER8, &r.DVUSER9, &r.DVUSER10};
  return n >= 1 && n <= 10 ? CleanStr(*fields[n - 1]) : "";
}

// How the list lets the document be opened; the rights checks of the document system's own
// programs are not part of this server, so a live document counts as openable for viewing.
std::string access_cell(const DocumentRecord& r, const std::string& key) {
  // The database key is tested before the status, so a record under ARCH gives "10" whatever its
  // ISSUE is.
  if (key == "SCAN") return "8";
  if (key == "ARCH") return "10";
  const std::string use = CleanStr(r.USE);
  // Any USE other than empty or "NO" wins over the issue status, so "ISSUED" with USE "YES" gives
  // "3".
  if (!use.empty() && use != "NO") return "3";
  const std::string issue = CleanStr(r.ISSUE);
  if (issue == "ISSUED" || issue == "ISSUED_" || issue == "ARCHIVED") return "1";
  return "0";
}

// The last key looked up and the index it ended with. It is shared by every row that
// BuildDocGridRow builds.
struct IconMemo {
  std::string key, index;
};

// With APP "[INTERNAL]" and EXT ".XLS", the key becomes "XLS". When picture key 19 is "XLS", the
// cell is "19". When neither the key nor the extension is found, the cell falls back to "18".
std::string app_icon_cell(Server& server, const DocumentRecord& r, IconMemo& memo) {
  std::string ext = upper(CleanStr(r.EXT));
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.empty()) ext = "DOC";
  std::string key = CleanStr(r.APP);
  if (key.empty() || key == "[INTERNAL]" || key == "INTERNAL") key = ext;
  // A row whose key equals the previous row's key reuses that row's index without a lookup, even
  // when that index came from the extension fallback.
  if (key == memo.key) return memo.index;
  std::string index;
  FindIconIndex(server, key, index);
  if (index.empty()) FindIconIndex(server, ext, index);
  if (index.empty()) index = "18";
  memo = {key, index};
  return index;
}

std::string cell(Server& server, const DocumentRecord& r, const std::string& column, IconMemo& memo) {
  // An empty DBSOURCE counts as MAIN. This key picks the publish tag's rows and the access cell.
  const std::string key = r.DBSOURCE.empty() ? "MAIN" : CleanStr(r.DBSOURCE);
  if (column == "APPSICON") return app_icon_cell(server, r, memo);
  if (column == "PUBLISHABLE") {
    auto tagged = ReadPublishTag(server, CleanStr(r.DWGNO), CleanStr(r.SHEETNO), key);
    // A failed read gives an empty cell, not "False". Only a read that succeeds gives "True" or
    // "False".
    if (!tagged) return "";
    return *tagged ? "True" : "False";
  }
  if (column == "ACCESS") return access_cell(r, key);
  if (column == "DATA") return CleanStr(r.DBSOURCE);
  if (column == "DWGNO") return CleanStr(r.DWGNO);
  if (column == "SHORTDWGNO" || column == "SHORTDWG") {
    // When the revision has no "~", find returns npos and the whole revision is passed. A failed
    // strip leaves the cell empty.
    auto stripped = StripSuffix(CleanStr(r.DWGNO), CleanStr(r.REVDESCRIPTION.substr(0, r.REVDESCRIPTION.find('~'))),
                                false);
    return stripped ? *stripped : "";
  }
  if (column == "SHEETNO") return CleanStr(r.SHEETNO);
  if (column == "PARTNO") return CleanStr(r.PARTNO);
  if (column == "ISSUE") return CleanStr(r.ISSUE);
  if (column == "REV" || column == "REVD") return CleanStr(r.REVDESCRIPTION.substr(0, r.REVDESCRIPTION.find('~')));
  if (column == "TITLE") return CleanStr(r.TITLE);
  if (column == "PROJECT") return CleanStr(r.PROJECT);
  if (column == "STATUS") return CleanStr(r.USE);
  if (column == "DRAWNBY") return CleanStr(r.DRAWNBY);
  if (column == "DRGTYPE") return CleanStr(r.DRGTYPE);
  if (column == "REGS") return CleanStr(r.DRAWINGREGISTER);
  if (column == "DATE" || column == "ISSDATE") return FormatDayMonthYear(r.DATE);
  if (column == "OWNER") return CleanStr(r.CHECKED);
  if (column == "EXT") return upper(CleanStr(r.EXT));
  // Takes the number after "DVUSER", which is the column's seventh character onward.
  if (column.rfind("DVUSER", 0) == 0) return user_field(r, std::atoi(column.c_str() + 6));
  return "";  // NONE, TREE, SELECT and any other key
}

// A leading "+" becomes the folder picture.
void mark_folder(DesktopRow& row) {
  if (!row.cells.empty() && row.cells[0] == "+") {
    row.cells[0].clear();
    row.folder_picture = true;
  }
}

// A cell ends only at a tab, so text after the last tab is dropped. Because every cell ends in a
// tab, n columns give n + 1 cells with nothing lost.
std::vector<std::string> split_cells(const std::string& text) {
  std::vector<std::string> cells;
  std::string current;
  for (char c : text) {
    if (c == '\t') {
      cells.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return cells;
}

}  // namespace

void BuildDocGridRow(Server& server, const DocumentRecord& record, DesktopGrid& /*grid*/, std::string& row_text,
                     const std::vector<std::string>& column_keys, int /*rights*/) {
  // Being static, the memo carries over between calls and between grids.
  static IconMemo memo;  // the last application's picture, for the next row of the same
  const std::string key = record.DBSOURCE.empty() ? "MAIN" : CleanStr(record.DBSOURCE);
  auto children = fnHasDwgGotChildren(server, CleanStr(record.DWGNO), CleanStr(record.SHEETNO), key);
  // A failed children check counts as no children, so the first cell stays empty.
  row_text = (children.ok() && *children ? "+" : "") + std::string("\t");
  // Column keys are upper-cased first, so "appsicon" matches the same as "APPSICON".
  for (const auto& column : column_keys) row_text += cell(server, record, upper(column), memo) + "\t";
}

void LoadDesktopRow(Server& server, const DocumentRecord& record, DesktopGrid& grid, const std::string& mode) {
  std::string text;
  BuildDocGridRow(server, record, grid, text, server.docreg.desktop_column_keys, -1);
  DesktopRow row;
  row.cells = split_cells(text);
  mark_folder(row);
  row.shown = true;
  const std::string number = CleanStr(record.DWGNO), sheet = CleanStr(record.SHEETNO);
  // Row 0 is the heading and is never replaced. A row matches only when it has at least 7 cells
  // and cells 5 and 6 equal the cleaned number and sheet, which depends on the fifth and sixth
  // column keys.
  for (std::size_t i = 1; i < grid.rows.size(); ++i) {
    const auto& old = grid.rows[i];
    if (old.cells.size() < 7 || old.cells[5] != number || old.cells[6] != sheet) continue;
    if (mode == "SELECTED") row.ticked = true;
    else if (mode == "NOT-SELECTED") row.ticked = false;
    else if (mode == "ASGRID") row.ticked = old.ticked;
    else row.ticked = IsDocSelected(server, number, sheet).value_or(false);
    // The new cells replace the old row but keep its data. The current row does not move when a
    // row is replaced.
    row.data = old.data;
    grid.rows[i] = row;
    if (server.docreg.refresh_app_icons) ExtractAppIcons(server, grid, static_cast<int>(i));
    return;
  }
  grid.rows.push_back(row);
  // An appended row becomes the current row.
  grid.current = static_cast<int>(grid.rows.size()) - 1;
  if (server.docreg.refresh_app_icons) ExtractAppIcons(server, grid, grid.current);
}

Result<bool> IsDocSelected(Server& server, const std::string& number, const std::string& sheet) {
  const int kind = server.docreg.desktop_list_kind;
  // Kind 4 reads PARTSEARCH and kind 5 reads DESKMAINT. Any other kind names its own table, e.g.
  // kind 2 gives "DESKTABLE2".
  const std::string table = kind == 4 ? "PARTSEARCH" : kind == 5 ? "DESKMAINT" : "DESKTABLE" + std::to_string(kind);
  auto t = core::ConnectCatalog(server, "DESKTOP", table);
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT " + q("SELECTED") + " FROM " + t->quoted() + " WHERE " + q("DWGNO") +
                                     " = ? AND " + q("SHEETNO") + " = ?",
                                 {number, sheet});
  if (!row) return row.error();
  // Lets the host handle its waiting events after each lookup.
  server.host.pump();
  // A document with no row in the table counts as not ticked.
  return *row ? (*row)->flag("SELECTED") : false;
}

Result<bool> ReadPublishTag(const core::DbContext& dbs, const std::string& number, const std::string& sheet,
                            const std::string& key) {
  auto t = core::OpenDBTable(dbs, "PublishTag", "KRVDB");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + q("DWGNO") + " = ? AND " +
                                     q("SHEETNO") + " = ? AND " + q("DBSOURCE") + " = ?",
                                 {number, sheet, key});
  if (!row) return row.error();
  // The presence of a row is the tag. Nothing in the row is read.
  return row->has_value();
}

void ExtractAppIcons(Server& /*server*/, DesktopGrid& grid, int row) {
  // A row outside the grid is ignored.
  if (row < 0 || row >= static_cast<int>(grid.rows.size())) return;
  auto& r = grid.rows[row];
  r.app_pictures.clear();
  for (std::size_t c : {std::size_t{1}, std::size_t{2}}) {
    // Each picture is the cell's number plus one, e.g. "19" gives picture 20. Empty cells are
    // skipped, so a row gets zero to two pictures. Text that is not a number gives picture 1.
    if (c < r.cells.size() && !r.cells[c].empty()) r.app_pictures.push_back(std::atoi(r.cells[c].c_str()) + 1);
  }
}

void FindIconIndex(Server& server, const std::string& key, std::string& index) {
  const std::string cleaned = CleanStr(key);
  if (cleaned.empty()) {
    index.clear();
    return;
  }
  const auto& keys = server.docreg.app_icon_keys;
  // The first nineteen keys are never matched, and the first match from index 19 wins.
  for (std::size_t i = 19; i < keys.size(); ++i) {
    if (keys[i] == cleaned) {
      index = std::to_string(i);  // picture i + 1, less one
      return;
    }
  }
}

void subSetRxViewType(Server& server, int view_type, Viewer& viewer) {
  // Each failure shows its box and the calls go on, so one failure never stops the rest of the
  // mode.
  auto failed = [&server](const Error& e) { core::show_box(server.host, "subSetRxViewType:" + e.message); };
  auto item = [&](int index, int state) {
    auto r = viewer.set_item(index, state);
    if (!r.ok()) failed(r.error());
  };
  auto items = [&](std::initializer_list<int> states) {
    int i = 0;
    // Items are numbered from 0 in the order their states are given.
    for (int s : states) item(i++, s);
  };
  auto props = [&](std::initializer_list<std::pair<int, int>> values) {
    for (auto [member, value] : values) {
      Status st = viewer.set_property(member, value);
      if (!st.ok()) failed(st.error());
    }
  };
  switch (view_type) {
    case 0: props({{2, 0}, {3, 0}, {5, 0}, {4, 0}}); break;
    case 2:
      props({{4, 0}});
      items({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
      break;
    case 5: items({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}); break;
    case 10:
      props({{5, 0}, {4, 0}, {3, 0}});
      items({0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
      break;
    case 11:
      props({{2, 1}, {5, 0}, {4, 0}, {3, 0}});
      // Item 0 is set here and set again to 0 by the list that follows.
      item(0, 0);
      items({0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0});
      break;
    case 12:
      props({{2, 1}, {5, 0}, {4, 0}, {3, 0}});
      items({0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0});
      break;
    default: break;
  }
}

}  // namespace vexra::docreg
