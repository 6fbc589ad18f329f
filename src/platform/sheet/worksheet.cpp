/*
 * Edits one worksheet part in place. The first write indexes the rows, giving every row and cell
 * an explicit position. Each write then finds or inserts its row and cell in ascending order,
 * replaces the cell's content with a number or an inline string, and may switch its style through
 * the wrap callback. Written cells widen a bounding box that serialize merges into the dimension
 * element.
 */
#include "platform/sheet/worksheet.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vexra::platform::sheet {

namespace {

// Returns 0 for no digits or a value past 32 bits; positions start at 1, so 0 means absent.
// "12abc" gives 12.
std::uint32_t to_u32(const char* s) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  return (end == s || v > 0xFFFFFFFFul) ? 0 : static_cast<std::uint32_t>(v);
}

void remove_children(pugi::xml_node node, std::initializer_list<std::string_view> locals) {
  for (pugi::xml_node c = node.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_element &&
        std::find(locals.begin(), locals.end(), local_name(c.name())) != locals.end())
      node.remove_child(c);
    c = next;
  }
}

}  // namespace

Worksheet::Worksheet(XmlPart part) : part_(std::move(part)) {}

// The row index and node handles are left out: they point into the other part's tree.
Worksheet::Worksheet(const Worksheet& other)
    : part_(other.part_), changed_(other.changed_), min_(other.min_), max_(other.max_) {}

// Rows and cells may omit their position ("r"); they then follow the one before. Every
// row and cell gets an explicit position first, so that insertions keep the others' places.
void Worksheet::index_rows() {
  indexed_ = true;
  pugi::xml_node root = part_.root();
  sheet_data_ = child_named(root, "sheetData");
  if (!sheet_data_) {
    pugi::xml_node after;
    // A missing sheetData is inserted after the last of these elements present, in schema order.
    for (auto local : {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"})
      if (pugi::xml_node n = child_named(root, local)) after = n;
    sheet_data_ = after ? root.insert_child_after(part_.qualified("sheetData").c_str(), after)
                        : root.prepend_child(part_.qualified("sheetData").c_str());
  }
  std::uint32_t last_row = 0;
  for (pugi::xml_node row = sheet_data_.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || local_name(row.name()) != "row") continue;
    std::uint32_t r = to_u32(row.attribute("r").value());
    // Example: a row with r=3 followed by two rows without r gives 3, 4 and 5.
    if (r == 0) {
      r = last_row + 1;
      // Removed first so an attribute that is present but unreadable is replaced, not duplicated.
      row.remove_attribute("r");
      row.append_attribute("r").set_value(r);
    }
    last_row = r;
    // For a repeated row number the first node is kept.
    rows_.emplace(r, row);
    std::uint32_t last_col = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || local_name(c.name()) != "c") continue;
      auto ref = parse_cell(c.attribute("r").value());
      // Example: after A1, a cell without r becomes B1.
      std::uint32_t col = ref ? ref->col : last_col + 1;
      if (!ref) {
        c.remove_attribute("r");
        c.prepend_attribute("r").set_value(cell_name({r, col}).c_str());
      }
      last_col = col;
    }
  }
}

pugi::xml_node Worksheet::row_node(std::uint32_t row) {
  if (auto it = rows_.find(row); it != rows_.end()) return it->second;
  // A new row goes before the next higher one so rows stay ascending. With rows 2 and 5, row 4
  // goes before 5.
  auto next = rows_.upper_bound(row);
  std::string name = part_.qualified("row");
  pugi::xml_node node = next == rows_.end() ? sheet_data_.append_child(name.c_str())
                                            : sheet_data_.insert_child_before(name.c_str(), next->second);
  node.append_attribute("r").set_value(row);
  rows_.emplace(row, node);
  return node;
}

pugi::xml_node Worksheet::cell_node(pugi::xml_node row, CellRef ref) {
  pugi::xml_node before;
  for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || local_name(c.name()) != "c") continue;
    auto at = parse_cell(c.attribute("r").value());
    // Cells without a readable position are passed over.
    if (!at) continue;
    if (at->col == ref.col) return c;
    if (at->col > ref.col) {
      before = c;
      break;
    }
  }
  std::string name = part_.qualified("c");
  pugi::xml_node cell;
  // Without a later cell, a new one still goes before the row's extLst.
  if (before) {
    cell = row.insert_child_before(name.c_str(), before);
  } else if (pugi::xml_node ext = child_named(row, "extLst")) {
    cell = row.insert_child_before(name.c_str(), ext);
  } else {
    cell = row.append_child(name.c_str());
  }
  cell.append_attribute("r").set_value(cell_name(ref).c_str());
  // The row's span hint may no longer cover its cells; it is optional.
  row.remove_attribute("spans");
  return cell;
}

void Worksheet::write(CellRef ref, const CellValue& value, const WrapStyle& wrap) {
  if (!indexed_) index_rows();
  pugi::xml_node cell = cell_node(row_node(ref.row), ref);
  // Formula, value and inline string go, with their type and metadata attributes, so old content
  // cannot mix with new; the style s stays.
  remove_children(cell, {"f", "v", "is"});
  for (auto a : {"t", "vm", "cm"}) cell.remove_attribute(a);
  pugi::xml_node ext = child_named(cell, "extLst");
  // New content goes before the cell's extLst.
  auto add = [&](std::string_view local) {
    std::string n = part_.qualified(local);
    return ext ? cell.insert_child_before(n.c_str(), ext) : cell.append_child(n.c_str());
  };
  switch (value.kind) {
    case CellValue::Kind::empty:
      break;
    case CellValue::Kind::number:
      add("v").text().set(value.text.c_str());
      break;
    case CellValue::Kind::text: {
      // t was removed above, so it is not duplicated.
      cell.append_attribute("t").set_value("inlineStr");
      pugi::xml_node t = add("is").append_child(part_.qualified("t").c_str());
      // Keeps leading and trailing spaces and line breaks.
      t.append_attribute("xml:space").set_value("preserve");
      t.text().set(value.text.c_str());
      if (value.multiline && wrap) {
        // A cell without s uses format 0.
        std::uint32_t s = to_u32(cell.attribute("s").value());
        std::uint32_t ws = wrap(s);
        // s is set only when the index changes, so a cell whose format already wraps keeps its
        // attribute as it was.
        if (ws != s) {
          if (!cell.attribute("s")) cell.append_attribute("s");
          cell.attribute("s").set_value(ws);
        }
      }
      break;
    }
  }
  min_ = {std::min(min_.row, ref.row), std::min(min_.col, ref.col)};
  max_ = {std::max(max_.row, ref.row), std::max(max_.col, ref.col)};
  changed_ = true;
}

// Widens the existing ref by the written bounds. With ref A1:C10 and only E2 written, the result
// is A1:E10. A ref that does not parse is replaced by the bounds alone, and a single-cell range is
// written without a colon.
void Worksheet::update_dimension() {
  pugi::xml_node dim = child_named(part_.root(), "dimension");
  if (!dim) return;
  std::string ref = dim.attribute("ref").value();
  size_t colon = ref.find(':');
  auto a = parse_cell(ref.substr(0, colon));
  auto b = colon == std::string::npos ? a : parse_cell(ref.substr(colon + 1));
  CellRef lo = min_, hi = max_;
  if (a && b) {
    lo = {std::min(lo.row, a->row), std::min(lo.col, a->col)};
    hi = {std::max(hi.row, b->row), std::max(hi.col, b->col)};
  }
  std::string out = cell_name(lo);
  if (!(lo == hi)) out += ":" + cell_name(hi);
  if (!dim.attribute("ref")) dim.append_attribute("ref");
  dim.attribute("ref").set_value(out.c_str());
}

std::string Worksheet::serialize() {
  // The dimension is touched only when something was written.
  if (changed_) update_dimension();
  return part_.serialize();
}

}  // namespace vexra::platform::sheet
