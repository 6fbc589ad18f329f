/*
 * Reads one cell's stored value from a saved workbook: it opens the package, parses the numbered
 * worksheet part and finds the cell element by its r attribute.
 */
#include "support/sheet_cells.h"

#include <pugixml.hpp>

#include "platform/sheet/package.h"

namespace vexra::testing {

std::string saved_cell(const std::filesystem::path& xlsx, int sheet_no, const std::string& ref) {
  auto pkg = platform::sheet::Package::open(xlsx);
  if (!pkg) return {};
  auto xml = pkg->read("xl/worksheets/sheet" + std::to_string(sheet_no) + ".xml");
  pugi::xml_document doc;
  // A missing part parses as an empty document, so the lookup finds nothing and the result is "".
  // parse_ws_pcdata keeps whitespace-only text, and dropping parse_eol leaves line breaks as
  // stored.
  doc.load_string(xml ? xml->c_str() : "", (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol);
  auto c = doc.select_node(("//c[@r='" + ref + "']").c_str()).node();
  // Inline strings sit under is/t; any other value comes from v.
  return c.child("is") ? c.child("is").child_value("t") : c.child_value("v");
}

}  // namespace vexra::testing
