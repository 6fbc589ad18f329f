// The workbook's cell formats, extended on demand with wrapping twins of existing formats
// so that multi-line text shows its lines and keeps the rest of its look.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/sheet/xml_part.h"

namespace vexra::platform::sheet {

class Styles {
 public:
  explicit Styles(XmlPart part) : part_(std::move(part)) {}

  // The index of a format like `index` that wraps text (the same index when it already
  // wraps, or when the workbook has no such format to copy).
  std::uint32_t wrapped(std::uint32_t index);
  bool changed() const { return changed_; }
  const std::string& part_name() const { return part_.name(); }
  std::string serialize() const { return part_.serialize(); }

 private:
  XmlPart part_;
  std::map<std::uint32_t, std::uint32_t> wrapped_;
  bool changed_ = false;
};

}  // namespace vexra::platform::sheet
