// The read-only DOM of platform/text/xml.h over pugixml.
#include <pugixml.hpp>

#include <sstream>

#include "platform/text/charset.h"
#include "platform/text/xml.h"

namespace vexra::platform::text {
namespace {

// Wraps the pointer; a null pointer gives an empty pugi::xml_node, whose name, children and first
// attribute are empty, so a default XmlElement answers empty without checks.
pugi::xml_node node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

// Recurses once per element level, which load_xml's depth check bounds; comments and processing
// instructions add nothing.
void append_text(pugi::xml_node element, std::string& out) {
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    else if (n.type() == pugi::node_element) append_text(n, out);
  }
}

// Walks the elements below `top` in document order until `visit` answers false.
template <typename Visit>
void walk_elements(pugi::xml_node top, Visit visit) {
  // Starts at top's first child, so top itself is never visited.
  pugi::xml_node n = top.first_child();
  while (n) {
    if (n.type() == pugi::node_element && !visit(n)) return;
    // Descends into any node with children before moving to its siblings, which gives document
    // order.
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != top && !n.next_sibling()) n = n.parent();
    // Back at top, or out of nodes, means every node below top has been seen.
    if (!n || n == top) return;
    n = n.next_sibling();
  }
}

}  // namespace

std::string XmlElement::name() const { return node(node_).name(); }

XmlElement XmlElement::parent() const {
  const pugi::xml_node p = node(node_).parent();
  // The document node is not an element, so the root element's parent comes back as none.
  return p.type() == pugi::node_element ? XmlElement(p.internal_object()) : XmlElement();
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> out;
  for (pugi::xml_node c = node(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) out.push_back(XmlElement(c.internal_object()));
  }
  return out;
}

XmlElement XmlElement::child(std::string_view name) const {
  for (pugi::xml_node c = node(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && name == c.name()) return XmlElement(c.internal_object());
  }
  return {};
}

// Text is gathered first and repaired only when invalid, so valid text is returned as collected.
std::string XmlElement::text() const {
  std::string out;
  append_text(node(node_), out);
  // A character reference may name a surrogate, which pugixml writes out as it stands.
  return is_valid_utf8(out) ? out : repair_utf8(out);
}

std::string XmlElement::xml() const {
  std::ostringstream out;
  // format_raw with an empty indent writes the subtree with no added indentation or line breaks.
  node(node_).print(out, "", pugi::format_raw);
  return out.str();
}

std::optional<XmlAttribute> XmlElement::first_attribute() const {
  const pugi::xml_attribute a = node(node_).first_attribute();
  if (!a) return std::nullopt;
  // The value always passes through repair_utf8, since a surrogate reference in an attribute
  // yields invalid UTF-8 too; the name is kept as parsed.
  return XmlAttribute{a.name(), repair_utf8(a.value())};
}

// Defined here, where pugi::xml_document is complete, because std::unique_ptr needs the full type
// to destroy it; a moved-from XmlDocument tests false.
XmlDocument::XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlElement XmlDocument::root() const {
  // document_element is the first element child of the document, past any comment or declaration
  // before it.
  return doc_ ? XmlElement(doc_->document_element().internal_object()) : XmlElement();
}

std::vector<XmlElement> XmlDocument::all(std::string_view name) const {
  std::vector<XmlElement> out;
  if (!doc_) return out;
  walk_elements(*doc_, [&](pugi::xml_node n) {
    // Names compare exactly, prefix included, so "pType:FirstName" must be asked for in full.
    if (name == n.name()) out.push_back(XmlElement(n.internal_object()));
    return true;
  });
  return out;
}

XmlElement XmlDocument::first(std::string_view name) const {
  XmlElement found;
  if (!doc_) return found;
  walk_elements(*doc_, [&](pugi::xml_node n) {
    // Answering false stops the walk at the first match.
    if (name != n.name()) return true;
    found = XmlElement(n.internal_object());
    return false;
  });
  return found;
}

}  // namespace vexra::platform::text
