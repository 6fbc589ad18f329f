// Registration of one e-submission in the building-control back office. The schema comes
// from the drawing type of the submission's spreadsheet document; the request is filled from
// the submission's row of the submission table; the ID the back office returns is recorded
// in SUBMISSIONLOG first and then spread over the submission table, every register document
// of the submission and its unissued spreadsheet file.
#pragma once

#include <string>
#include <vector>

namespace vexra::tasks {
struct Server;
}

namespace vexra::tasks {

struct BcRegistration {
  std::string bc_id;     // the back office's ID; "" when it gave none
  bool success = false;  // registered: the back office gave an ID (a retry would register again)
  bool partial = false;  // registered, but a record could not be updated (logged as an error)
};

BcRegistration subBC_RegisterApp(Server& server, const std::string& sub_id);

// The register keeps drawing types to this many characters.
inline constexpr std::size_t kDrawingTypeSize = 30;

// The schema for a drawing type: "XMLSchema" for a type without "LGP" or with
// "FullPlansSubmission", else "LK" and the type. A type the register cut short is made whole
// again: the two known ones by name, any other from the one schema name that begins with it
// (known_schemas, asked for only then).
std::string bc_schema_name(const std::string& drawing_type, const std::vector<std::string>& known_schemas);

// Whether bc_schema_name would look at the known schemas for this type.
bool drawing_type_may_be_cut(const std::string& drawing_type);

}  // namespace vexra::tasks
