// One worksheet part, with cells written in place: a cell keeps its style, loses any
// formula, and rows and cells stay in the order readers expect.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/sheet/cell_value.h"
#include "platform/sheet/cellref.h"
#include "platform/sheet/xml_part.h"

namespace vexra::platform::sheet {

class Worksheet {
 public:
  // Maps a cell's style index to one that wraps text.
  using WrapStyle = std::function<std::uint32_t(std::uint32_t)>;

  explicit Worksheet(XmlPart part);
  // A deep copy with its own nodes.
  Worksheet(const Worksheet& other);
  Worksheet& operator=(const Worksheet&) = delete;

  void write(CellRef ref, const CellValue& value, const WrapStyle& wrap);
  bool changed() const { return changed_; }
  const std::string& part_name() const { return part_.name(); }
  // The part's XML, with its used-range hint widened to the cells written.
  std::string serialize();

 private:
  void index_rows();
  pugi::xml_node row_node(std::uint32_t row);
  pugi::xml_node cell_node(pugi::xml_node row, CellRef ref);
  void update_dimension();

  XmlPart part_;
  pugi::xml_node sheet_data_;
  std::map<std::uint32_t, pugi::xml_node> rows_;
  bool indexed_ = false;
  bool changed_ = false;
  CellRef min_{kMaxRow, kMaxCol};
  CellRef max_{1, 1};
};

}  // namespace vexra::platform::sheet
