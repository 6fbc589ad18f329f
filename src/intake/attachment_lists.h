// Reading the documents an e-submission lists (the attachment list ".INV", or the "Document"
// elements of the form file) and giving each the attachment that carries it: document
// number (Sub ID-n-listed number), sheet, revision, project and title on the attachment's
// record, the listed register values merged into its register record, its ATTACHLOG row
// written, and NUMDOCS set.
//
// Matching: each listed document takes one attachment not taken before, by its received
// name (OrigName) without regard to case, or failing that, a zip or cabinet attachment
// whose name up to its extension equals the listed name's (DRAWING1.PDF is carried by
// DRAWING1.ZIP). A listed document without a number is skipped; one whose attachment is
// already taken is a duplicate; both are reported. Attachments are looked at from position
// 1 on (position 0 of the mail's array stays empty).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docreg/document_record.h"
#include "intake/attachment_record.h"
#include "intake/services.h"
#include "platform/result.h"
#include "platform/text/xml.h"
#include "store/submission_log.h"

namespace vexra::intake {

// One listed document.
struct ListedDocument {
  std::string file_name;
  std::string dwgno;     // Sub ID-n-number ("" when the list gave no number)
  std::string sheet;
  std::string revision;
  std::string project;
  std::string title;
  docreg::DocumentRecord record;  // the register values listed for it
  bool has_number = false;
  std::string cabinet;                    // "CABFilename" of an XML document element
  std::vector<std::string> applications;  // "AssociatedApplication"s after the cabinet
};

// The children of an XML document element (a form file's "Document", a planning file's
// "FileAttachment" ...), names without regard to case: "FileName" as given, "DrawingNumber"
// as prefix-n-number (key mode), "RevisionNumber" (listed_revision), "SheetNumber" (key
// mode; present and empty: "01"), "Description" (key mode; present and empty:
// "Attachment n"), "CABFilename", "AssociatedApplication".
ListedDocument read_document_element(const platform::text::XmlElement& element, const std::string& prefix, int n);

enum class ListOutcome {
  read,     // read and matched
  missing,  // no list (or no form document): NUMDOCS 0
  invalid,  // the list could not be read: logged, error row, NUMDOCS unchanged
};

struct ListRead {
  ListOutcome outcome = ListOutcome::missing;
  std::vector<ListedDocument> documents;   // in list order
  int numbered = 0;                         // documents with a number
  int matched = 0;
  std::vector<std::string> unmatched;       // file names no attachment carries
  std::vector<std::string> without_number;  // file names of documents skipped for that
  std::vector<std::string> duplicates;      // file names whose attachment was already taken
  std::optional<Error> error;
};

// The list at `path` (the saved attachment). Records are E items long, E being the entries
// of the attachment field map, whatever the lines; ATTACHFILEHASDESC drops the first line.
// Records at the end whose items are all white space list no document.
// `docs` runs parallel to `attachments`.
ListRead AssignAttachMents(IntakeContext& ctx, const std::string& sub_id, AttachmentRecords& attachments,
                           const std::filesystem::path& path, std::vector<docreg::DocumentRecord>& docs,
                           store::SubmissionRecord& sub);

// The "Document" elements of the form document loaded by RegisterSubDetailsXML.
ListRead AssignAttachMentsXML(IntakeContext& ctx, const std::string& sub_id, AttachmentRecords& attachments,
                              std::vector<docreg::DocumentRecord>& docs, store::SubmissionRecord& sub);

// A listed revision: "A" for an empty one or "N/A" (told before cleaning), else the cleaned
// text (key mode) in upper case.
std::string listed_revision(const std::string& item);

}  // namespace vexra::intake
