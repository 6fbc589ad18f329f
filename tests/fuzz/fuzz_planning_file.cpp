// PLANNING.XML: references, documents into the attachment set of a real cabinet, contacts
// into the field map; then each document the file named is expanded from the cabinet, which
// must hand back only files inside the item's folder.
#include <cstdlib>

#include "harness.h"
#include "intake/planning_file.h"
#include "support/lzx_cab.h"

namespace {

bool inside(const std::filesystem::path& p, const std::filesystem::path& folder) {
  auto rel = p.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  const auto xml = fuzz::write_input("PLANNING.XML", fuzz::as_view(data, size));
  const auto cab = fuzz::write_input(
      "FULLPLANNINGPROPOSAL.CAB",
      testing::make_cab({{"plan.pdf", "P"}, {"Elevation.PDF", "E"}, {"proposal.xml", "X"}}));
  fuzz::IntakeHarness h;
  intake::clsAttachment set;
  set.Add("ATT1", xml.string(), "PLANNING.XML");
  set.Add("ATT2", cab.string(), "FULLPLANNINGPROPOSAL.CAB");
  intake::clsContact applicant, agent;
  intake::ReadPlanningXML(h.services, xml, set, applicant, agent);

  std::vector<store::SubFieldRecord> map;
  for (const char* n : {"APP_TITLE", "APP_ADD1", "AGE_ADD1", "APP_TEL", "AGE_EMAIL", "app_postcode"}) {
    map.emplace_back().FieldName = n;
  }
  intake::RegisterSubDetailsPlanning(map, applicant, agent);
  for (const auto* c : {&applicant, &agent})
    for (const std::string& v : {c->Name(), c->EmailAddress()})
      fuzz::expect(fuzz::is_utf8(v) && !fuzz::has_control(v), "a contact's name or address holds a control character");

  const auto folder = fuzz::scratch() / "VEXRA";
  for (int pos = 1; pos <= set.Count(); ++pos) {
    auto doc = set.Expand(h.extractor, "", pos, folder);
    if (doc && !inside(*doc, folder)) std::abort();
  }
  fuzz::clear_scratch();
  return 0;
}
