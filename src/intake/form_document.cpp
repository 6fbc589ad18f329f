#include "intake/form_document.h"

#include "platform/text/xml.h"

namespace vexra::intake {

Status load_form_document(IntakeState& state, const std::filesystem::path& path) {
  state.form_document.reset();
  auto doc = platform::text::load_xml_file(path);
  if (!doc) return doc.error();
  state.form_document = std::move(*doc);
  return ok_status();
}

std::string xml_text(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    else if (n.type() == pugi::node_element) text += xml_text(n);
  }
  return text;
}

std::string form_root_base_name(const IntakeState& state) {
  if (!state.form_document) return {};
  std::string name = state.form_document->document_element().name();
  auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace vexra::intake
