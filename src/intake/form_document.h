// The form document: the one XML document into which an e-submission's form file is loaded
// (kept in IntakeState for the attachment-list reader and the spreadsheet of the same mail).
#pragma once

#include <filesystem>
#include <string>

#include "intake/intake_state.h"
#include "platform/result.h"

namespace vexra::intake {

// Loads the file into state.form_document, replacing what it held; on failure the document
// is emptied (no form file of an earlier mail survives) and the error returned.
Status load_form_document(IntakeState& state, const std::filesystem::path& path);

// The name of the loaded form file's root element without its prefix ("" when none is
// loaded): what chooses the form file's spreadsheet template and its document type.
std::string form_root_base_name(const IntakeState& state);

}  // namespace vexra::intake
