/*
 * Builds pages for the console's read-only grids. page_range_arg checks the optional offset and
 * limit a call gives. read_page counts the matching rows, reads one page in the query's order, and
 * turns each row into cell texts through row_cells. grid_json splits the header into column
 * captions for the page, and latest_first writes the usual ORDER BY for such pages.
 */
#include "console/grid_page.h"

#include "core/text_routines.h"
#include "platform/db/sql.h"
#include "core/time_text.h"

namespace vexra::console {

namespace db = platform::db;

Result<std::string> string_arg(const Json& args, const char* name, const std::string& fallback) {
  // Absent, null, or arguments that are not an object all give the fallback; only a present value
  // of the wrong type is refused.
  if (!args.is_object() || !args.contains(name) || args[name].is_null()) return fallback;
  if (!args[name].is_string()) return Error(Errc::invalid_argument, std::string(name) + " must be a text");
  return args[name].get<std::string>();
}

Result<std::int64_t> whole_arg(const Json& args, const char* name, std::int64_t fallback) {
  if (!args.is_object() || !args.contains(name) || args[name].is_null()) return fallback;
  if (!args[name].is_number_integer()) return Error(Errc::invalid_argument, std::string(name) + " must be a whole number");
  return args[name].get<std::int64_t>();
}

Result<PageRange> page_range_arg(const Json& args) {
  PageRange range;
  // Both types are checked before either range, so {"offset": -1, "limit": "x"} is refused for the
  // limit's type.
  auto offset = whole_arg(args, "offset", 0);
  if (!offset) return offset.error();
  auto limit = whole_arg(args, "limit", PageRange::kDefaultLimit);
  if (!limit) return limit.error();
  if (*offset < 0) return Error(Errc::invalid_argument, "offset must not be negative");
  // A limit outside 1 to 1000 is refused, not clamped.
  if (*limit < 1 || *limit > PageRange::kMaxLimit) {
    return Error(Errc::invalid_argument, "limit must lie between 1 and " + std::to_string(PageRange::kMaxLimit));
  }
  range.offset = *offset;
  range.limit = *limit;
  return range;
}

Json grid_json(const GridPage& page) {
  Json columns = Json::array();
  std::string::size_type start = 0;
  // "<Name|Count" gives Name aligned left and Count not. An empty header gives no columns, a
  // trailing '|' adds no empty last column, and "a||b" gives an empty middle one.
  while (start < page.header.size()) {
    auto bar = page.header.find('|', start);
    if (bar == std::string::npos) bar = page.header.size();
    std::string caption = page.header.substr(start, bar - start);
    const bool left = !caption.empty() && caption.front() == '<';
    if (left) caption.erase(0, 1);
    columns.push_back(Json{{"caption", caption}, {"left", left}});
    start = bar + 1;
  }
  return Json{{"header", page.header},         {"columns", columns},
              {"rows", page.rows},             {"total", page.total},
              {"offset", page.range.offset},   {"limit", page.range.limit}};
}

std::string cell_text(const db::Row& row, const CellDef& cell) {
  // Null is tested before the form, so every form shows null as "".
  if (row.is_null(cell.column)) return "";
  switch (cell.form) {
    case CellForm::text:
      return row.text(cell.column);
    case CellForm::clean:
      return core::CleanStr(row.text(cell.column));
    case CellForm::date:
    case CellForm::stamp: {
      auto d = row.datetime(cell.column);
      // A value that cannot be read as a date also shows as an empty cell.
      if (!d) return "";
      return cell.form == CellForm::date ? core::general_date(*d) : core::long_stamp(*d);
    }
    case CellForm::whole:
      return std::to_string(row.integer(cell.column));
    case CellForm::yes_no:
      return row.flag(cell.column) ? "Yes" : "No";
  }
  // Reached only for a form value outside the listed cases.
  return "";
}

std::vector<std::string> row_cells(const db::Row& row, const std::vector<CellDef>& cells) {
  std::vector<std::string> out;
  out.reserve(cells.size());
  for (const CellDef& c : cells) out.push_back(cell_text(row, c));
  return out;
}

std::string latest_first(const std::string& date_column, const std::string& key_column) {
  std::string order;
  if (!date_column.empty()) {
    const std::string d = db::quote_ident(date_column);
    // The test is 0 for dated rows and 1 for undated ones, so ascending puts undated rows last
    // whatever the engine's own null order.
    order = "(" + d + " IS NULL) ASC, " + d + " DESC, ";
  }
  const std::string k = db::quote_ident(key_column);
  // Length first, then text: "SUB10" (5 characters) comes before "SUB9" (4), and keys of equal
  // length sort by text descending.
  return order + "LENGTH(" + k + ") DESC, " + k + " DESC";
}

Result<GridPage> read_page(core::TableAccess& table, const PagedQuery& query) {
  // The condition is inserted as written; its values travel as ? markers, and the same params
  // serve the count and the page.
  const std::string where = query.where.empty() ? "" : " WHERE " + query.where;
  auto count = table.conn().query_one("SELECT COUNT(*) AS N FROM " + table.quoted() + where, query.params);
  if (!count) return count.error();
  db::Params params = query.params;
  // Limit then offset go after the condition's own params, in the order of the markers in "LIMIT ?
  // OFFSET ?".
  params.emplace_back(query.range.limit);
  params.emplace_back(query.range.offset);
  auto rows = table.conn().query("SELECT * FROM " + table.quoted() + where + " ORDER BY " + query.order_by +
                                     " LIMIT ? OFFSET ?",
                                 params);
  if (!rows) return rows.error();
  GridPage page;
  page.header = query.header;
  // A count query that returns no row gives a total of 0.
  page.total = *count ? (*count)->integer("N") : 0;
  page.range = query.range;
  for (const db::Row& r : *rows) page.rows.push_back(row_cells(r, query.cells));
  return page;
}

}  // namespace vexra::console
