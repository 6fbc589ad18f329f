// The Planning Portal file PLANNING.XML: the application's references and description, one
// attachment-set item per listed document, and the applicant and agent; then the contacts'
// parts into the submission field map (APP_* and AGE_* entries).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "intake/attachment_set.h"
#include "intake/contact.h"
#include "intake/services.h"
#include "platform/text/xml.h"
#include "store/field_maps.h"

namespace vexra::intake {

struct PlanningFile {
  std::string ref_num;            // first "RefNum"
  std::string formatted_ref_num;  // first "FormattedRefNum"
  std::string description;        // first "Description" anywhere
  int documents = 0;              // "FileAttachment", "ApplicationForm", "ProposalXML" elements read
  bool loaded = false;            // the file was read as XML
};

// Reads the file at `path`. Each listed document n (counted across the three element kinds
// in that order) goes into the item of the cabinet its "CABFilename" names (a further
// document of the same cabinet into an item of its own, see clsAttachment); its number is
// ref_num-n-DrawingNumber. A "FileName" that is not a plain name is logged and not kept.
// Every failing step is logged ("ReadPlanningXML:") and the reading goes on; a file that
// cannot be loaded reads as an empty document.
PlanningFile ReadPlanningXML(Services& services, const std::filesystem::path& path, clsAttachment& set,
                             clsContact& applicant, clsContact& agent);

// Fills the applicant from every "ApplicantAddress" and the agent from every
// "AgentAddress" element; a missing path is logged ("PopulateContacts:") and leaves its parts.
void PopulateContacts(Services& services, const platform::text::XmlDocument& doc, clsContact& applicant,
                      clsContact& agent);

// Sets the APP_ (applicant) and AGE_ (agent) entries of the map from the contacts.
bool RegisterSubDetailsPlanning(std::vector<store::SubFieldRecord>& map, const clsContact& applicant,
                                const clsContact& agent);

}  // namespace vexra::intake
