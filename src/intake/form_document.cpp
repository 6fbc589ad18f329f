/*
 * Loads an XML form file into the shared IntakeState, emptying it first, and gives the root
 * element's name without its prefix.
 */
#include "intake/form_document.h"

#include "platform/text/xml.h"

namespace vexra::intake {

Status load_form_document(IntakeState& state, const std::filesystem::path& path) {
  state.form_document = {};
  auto doc = platform::text::load_xml_file(path);
  if (!doc) return doc.error();
  state.form_document = std::move(*doc);
  return ok_status();
}

std::string form_root_base_name(const IntakeState& state) {
  if (!state.form_document) return {};
  std::string name = state.form_document.root().name();
  auto colon = name.find(':');
  // Only the first colon splits: "ns:Form" gives "Form".
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace vexra::intake
