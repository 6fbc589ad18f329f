/*
 * Records each call from the intake into public vectors and answers template lookups from the
 * docmaps map, so a test can set up inputs and inspect the calls afterwards.
 */
#include "testing/fake_services.h"

#include <algorithm>

namespace vexra::testing {

void FakeServices::set_doc_value(docreg::DocumentRecord& record, const std::string& column,
                                 const std::string& value) {
  doc_values.emplace_back(column, value);
  // Every call is recorded first; the map ties exact column names to record fields, so an unlisted
  // or differently cased column changes nothing.
  std::map<std::string, std::string*> fields{
      {"DWGNO", &record.DWGNO},       {"SHEETNO", &record.SHEETNO}, {"TITLE", &record.TITLE},
      {"REVDESCRIPTION", &record.REVDESCRIPTION},                   {"PROJECT", &record.PROJECT},
      {"NOTES", &record.NOTES},       {"DRGTYPE", &record.DRGTYPE}, {"DVUSER1", &record.DVUSER1},
      {"DVUSER2", &record.DVUSER2},   {"DVUSER3", &record.DVUSER3}};
  if (auto it = fields.find(column); it != fields.end()) *it->second = value;
}

std::optional<store::TemplateRecord> FakeServices::template_for_docmap(const std::string& doc_map) {
  auto it = docmaps.find(doc_map);
  if (it == docmaps.end()) return std::nullopt;
  // A copy of the entry is returned; an unknown doc map gives nullopt.
  return it->second;
}

bool FakeServices::logged(const std::string& text) const {
  // Matches a substring of any line, so part of a line is enough.
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool FakeServices::logged_error(const std::string& text) const {
  return std::any_of(errors.begin(), errors.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace vexra::testing
