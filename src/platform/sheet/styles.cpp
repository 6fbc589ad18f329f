/*
 * For a cell format index, gives one that also wraps text. A format that does not wrap gets a copy
 * appended to cellXfs with wrapText and applyAlignment set. The answer per index is remembered, so
 * repeated calls reuse one copy.
 */
#include "platform/sheet/styles.h"

#include <string_view>
#include <vector>

namespace vexra::platform::sheet {

std::uint32_t Styles::wrapped(std::uint32_t index) {
  if (auto it = wrapped_.find(index); it != wrapped_.end()) return it->second;
  std::uint32_t result = index;
  pugi::xml_node xfs = child_named(part_.root(), "cellXfs");
  std::vector<pugi::xml_node> list;
  // Only xf elements count, so positions match format indexes.
  for (pugi::xml_node c = xfs.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c.name()) == "xf") list.push_back(c);
  if (index < list.size()) {
    pugi::xml_node xf = list[index];
    pugi::xml_node align = child_named(xf, "alignment");
    std::string_view wrap = align.attribute("wrapText").value();
    if (wrap != "1" && wrap != "true") {
      // The copy goes at the end, so its index is the old count. With 4 formats, wrapping format 2
      // yields format 4 and count 5.
      pugi::xml_node twin = xfs.append_copy(xf);
      pugi::xml_node a = child_named(twin, "alignment");
      if (!a) a = twin.prepend_child(part_.qualified("alignment").c_str());
      if (!a.attribute("wrapText")) a.append_attribute("wrapText");
      a.attribute("wrapText").set_value("1");
      if (!twin.attribute("applyAlignment")) twin.append_attribute("applyAlignment");
      twin.attribute("applyAlignment").set_value("1");
      result = static_cast<std::uint32_t>(list.size());
      if (!xfs.attribute("count")) xfs.append_attribute("count");
      xfs.attribute("count").set_value(result + 1);
      changed_ = true;
    }
  }
  // Also remembered when the index is unchanged (already wrapping or out of range), so the list is
  // not scanned again.
  wrapped_[index] = result;
  return result;
}

}  // namespace vexra::platform::sheet
