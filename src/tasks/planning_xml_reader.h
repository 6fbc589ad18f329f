// Reads a Planning Portal proposal document (the proposal file filed with a portal
// submission) for the planning registration.
//
//   <Proposal>                                  root element (any prefix)
//     <RefNum>1000</RefNum>                     the portal's reference number, a whole number
//     <FormattedRefNum>PP/1000</FormattedRefNum>
//     <DateSubmitted>2026-03-01T09:30:00</DateSubmitted>   optional; a date or date and time
//     <Applications>
//       <Householder> ... </Householder>       one element per application; its name is the
//       <ListedBuildingConsent> ... </ListedBuildingConsent>   type, the element itself its XML
//     </Applications>
//   </Proposal>
//
// Elements are found by their name without prefix, the first in document order anywhere below
// the root. Load gives 1 when read, else: -1 a failure that is none of the others (an
// unreadable file), -2 no such file, -3 a root that is not Proposal, -4 not well-formed (or
// refused: a DOCTYPE, beyond the size limits), -5 no Applications element, -6 no application
// in it, -7 no RefNum or not a 32-bit whole number, -8 no FormattedRefNum.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexra::tasks {

class PlanningXmlReader {
 public:
  int Load(const std::filesystem::path& path);

  // The proposal read (empty before a successful Load). Indexes are 1-based; an index out of
  // range gives "".
  int ApplicationCount() const { return static_cast<int>(applications_.size()); }
  std::string ApplicationType(int index) const;
  std::string ApplicationXml(int index) const;
  // "dd/mm/yyyy", with " hh:nn:ss" when the value has a time; "" when none was given or it
  // is not a date.
  const std::string& DateSubmitted() const { return date_submitted_; }
  const std::string& FormattedRefNum() const { return formatted_ref_num_; }
  std::int32_t RefNum() const { return ref_num_; }

 private:
  int read(const std::filesystem::path& path);

  struct Application {
    std::string type;
    std::string xml;
  };
  std::vector<Application> applications_;
  std::string date_submitted_;
  std::string formatted_ref_num_;
  std::int32_t ref_num_ = 0;
};

}  // namespace vexra::tasks
