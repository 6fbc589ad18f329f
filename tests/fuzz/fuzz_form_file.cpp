// The form file (".XML"): its "Details" into the field map and records, then its "Document"
// elements matched to the mail's attachments.
#include "harness.h"
#include "intake/attachment_lists.h"
#include "intake/detail_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  // TAG.XML is also the first attachment name below, so the form file itself is among the mail's
  // attachments.
  const auto path = fuzz::write_input("TAG.XML", fuzz::as_view(data, size));
  fuzz::IntakeHarness h;
  auto ctx = h.context();
  store::SubmissionRecord sub;
  sub.SubID = "SUB1";
  docreg::DocumentRecord doc;
  intake::RegisterSubDetailsXML(ctx, sub, path, doc, "SUB1", "");
  fuzz::expect_clean_submission(sub, h.sub_fields);

  intake::AttachmentRecords atts(1);
  for (const char* name : {"TAG.XML", "PLAN.PDF", "DRAWINGS.ZIP", "b.pdf"}) {
    intake::AttachmentRecord a;
    a.SubID = "SUB1";
    a.AttachName = a.OrigName = name;
    atts.push_back(a);
  }
  // One register record per attachment, so records and attachments share indexes.
  std::vector<docreg::DocumentRecord> docs(atts.size());
  intake::AssignAttachMentsXML(ctx, "SUB1", atts, docs, sub);
  fuzz::expect_utf8_records(h.services);
  // TITLE and DWGNO are the two attachment fields the harness maps to a register column.
  for (const auto& doc : docs) fuzz::expect(fuzz::is_utf8(doc.TITLE) && fuzz::is_utf8(doc.DWGNO), "a register value is not UTF-8");
  fuzz::clear_scratch();
  return 0;
}
