// Preparing one saved e-submission attachment inside the submission's own folder
// TEMPDIR/VEXRA/<Sub ID>: a zip or cabinet is expanded into the folder <AttachID>/ and its
// first file (by name) goes on to registration; any other file is copied in. The record is
// pointed at the prepared file. An archive that cannot be expanded marks the mail as bad.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "intake/attachment_record.h"
#include "intake/services.h"
#include "platform/result.h"

namespace vexra::intake {

enum class ExpansionRoad {
  none,  // the path was too short to tell: left as saved
  zip,   // the upper-cased path ends in ".ZIP"
  cab,   // ... in ".CAB"
  copy,  // anything else
};

enum class ExpansionOutcome {
  prepared,       // the record points at the copy or the first extracted file
  left_as_saved,  // road none: nothing done
  empty,          // the cabinet held no file: the record points at its empty folder
  bad,            // the archive could not be expanded: error row, blnBadSubmission set
  timed_out,      // the expansion ran out of time: error row, blnBadSubmission set
  aborted,        // another failure (the copy, the folders): error row (none for a passing
                  // fault, which the caller reports), record unchanged
};

struct Expansion {
  ExpansionRoad road = ExpansionRoad::none;
  ExpansionOutcome outcome = ExpansionOutcome::left_as_saved;
  std::vector<std::filesystem::path> files;  // every file the archive gave, on disk
  std::optional<Error> error;                // why, for bad, timed_out and aborted
};

// The road is chosen by the last four characters of the upper-cased AttachPath; a path of 4
// characters or fewer is left alone.
//  zip: extracted into <work>/<AttachID>/; AttachPath becomes the first file (the folder
//       itself when there is none); AttachName and OrigName keep the zip's name.
//  cab: copied to <work>/<AttachID>.CAB and extracted into <work>/<AttachID>/ within the
//       extractor's time budget; a file named like the cabinet itself is dropped; OrigName
//       becomes the cabinet's name; the first file's name P is cleaned to Q
//       (clean_field_value, plain mode): AttachPath the file, AttachName P, or AttachName and
//       OrigName Q when the cleaning changed it.
//  copy: copied to <work>/<safe name>; AttachName becomes the received name.
// Files on disk always carry safe names (see expanded_files.h); the names in the record are
// data. Status lines and error rows as the intake writes them, with the Sub ID.
Expansion subDecompressAttachment(IntakeContext& ctx, AttachmentRecord& record, const std::string& sub_id);

}  // namespace vexra::intake
