/*
 * Parses package parts into pugixml documents and writes them back out. Elements and attributes
 * are found by local name, so a part that prefixes its main namespace reads the same as one that
 * does not.
 */
#include "platform/sheet/xml_part.h"

#include <sstream>

namespace vexra::platform::sheet {

std::string_view local_name(const char* qualified) {
  std::string_view q(qualified);
  size_t colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

// Only element children are compared, so text and comments are skipped. The first match is
// returned, and a null node means there is none.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c.name()) == local) return c;
  return {};
}

pugi::xml_attribute attr_named(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (local_name(a.name()) == local) return a;
  return {};
}

Result<XmlPart> XmlPart::parse(std::string name, const std::string& data) {
  XmlPart part;
  part.name_ = std::move(name);
  part.doc_ = std::make_unique<pugi::xml_document>();
  // Whitespace-only text is kept where it is a cell's whole text.
  unsigned opts = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result r = part.doc_->load_buffer(data.data(), data.size(), opts);
  if (!r)
    return Error(Errc::parse, "part " + part.name_ + " is not well-formed XML: " + r.description() +
                                  " at offset " + std::to_string(r.offset));
  pugi::xml_node root = part.doc_->document_element();
  if (!root) return Error(Errc::parse, "part " + part.name_ + " has no root element");
  std::string_view q(root.name());
  size_t colon = q.find(':');
  // The prefix keeps its colon ("x:" for "x:worksheet"), so qualified() can simply prepend it.
  if (colon != std::string_view::npos) part.prefix_ = std::string(q.substr(0, colon + 1));
  return part;
}

XmlPart::XmlPart(const XmlPart& other)
    : name_(other.name_), prefix_(other.prefix_), doc_(std::make_unique<pugi::xml_document>()) {
  // reset copies every node into this document, so changes through one part's handles never reach
  // the other.
  doc_->reset(*other.doc_);
}

XmlPart& XmlPart::operator=(const XmlPart& other) {
  // Builds the full copy first, then move-assigns it into this object.
  if (this != &other) *this = XmlPart(other);
  return *this;
}

std::string XmlPart::serialize() const {
  // Written as UTF-8 whatever the part came in.
  if (pugi::xml_node decl = doc_->first_child(); decl.type() == pugi::node_declaration)
    if (pugi::xml_attribute enc = decl.attribute("encoding")) enc.set_value("UTF-8");
  std::ostringstream out;
  // The parsed declaration is an ordinary node of the tree and is written with it.
  // format_no_declaration only stops pugixml from adding a second one.
  doc_->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

}  // namespace vexra::platform::sheet
