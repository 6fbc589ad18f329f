// Reading an e-submission's details into the submission field map, the submission record and
// the spreadsheet's register record: the detail file (".CSV", positional: item k fills map
// entry k) or the form file (".XML", by name: the children of its first "Details" element).
//
// Roles of a map entry (compared without regard to case): SYSFIELD "LGPREF" (portal
// reference), "APPNO" (the record's SubID becomes the building-control ID, else the Sub ID),
// "APPNAME" (sender name), "APPEMAIL" (sender address), "AGENTEMAIL" (agent's address, detail
// file only); APPFIELD "LOC_ADD1".."LOC_ADD4", "LOC_POSTCODE" (site address); DVFIELD the
// register column that receives the value.
//
// Addresses are checked: one addr-spec each (a leading "SMTP:" is accepted), stored as
// "SMTP:" + the address. An invalid one is logged and stored as the bare "SMTP:", so that no
// mail goes to it. Names have control characters removed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "docreg/document_record.h"
#include "intake/services.h"
#include "platform/result.h"
#include "store/submission_log.h"

namespace vexra::intake {

enum class DetailOutcome {
  read,     // the file was read (it may still have held fewer items than the map)
  missing,  // no file at the path: nothing changed
  invalid,  // the file could not be read: logged and an error row written (see error)
};

struct DetailRead {
  DetailOutcome outcome = DetailOutcome::missing;
  std::size_t items = 0;                        // items read (detail file) or children (form file)
  std::vector<std::string> rejected_addresses;  // as given, each logged
  std::optional<Error> error;
};

// The detail file at `path` (the saved attachment). SUBFILEHASDESC drops its first line.
DetailRead RegisterSubDetails(IntakeContext& ctx, store::SubmissionRecord& sub, const std::filesystem::path& path,
                              docreg::DocumentRecord& doc, const std::string& sub_id, const std::string& bc_id);

// The form file at `path`, loaded into the form document (kept for AssignAttachMentsXML).
// Every map entry is applied afterwards, also those the file did not supply.
DetailRead RegisterSubDetailsXML(IntakeContext& ctx, store::SubmissionRecord& sub, const std::filesystem::path& path,
                                 docreg::DocumentRecord& doc, const std::string& sub_id, const std::string& bc_id);

// Gives every map entry whose FIELDNAME is `name` (without regard to case, a namespace prefix
// being part of the name) the value, cleaned in text mode with line feeds kept. The positions
// of the entries set, in map order; none when no entry has the name.
std::vector<std::size_t> subSetSubValueByName(std::vector<store::SubFieldRecord>& map, const std::string& name,
                                              const std::string& value);

}  // namespace vexra::intake
