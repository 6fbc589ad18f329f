// The attachment list (".INV"): records of the attachment map's length matched to the mail's
// attachments, with and without the description line, in either charset a site may set.
#include "harness.h"
#include "intake/attachment_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  const auto path = fuzz::write_input("TAG.INV", fuzz::as_view(data, size));
  for (bool has_desc : {false, true}) {
    fuzz::IntakeHarness h;
    h.settings.ATTACHFILEHASDESC = has_desc;
    if (has_desc) h.state.detail_charset = "utf-8";
    auto ctx = h.context();
    store::SubmissionRecord sub;
    sub.SubID = "SUB1";
    intake::AttachmentRecords atts(1);
    for (const char* name : {"TAG.CSV", "TAG.INV", "A.PDF", "b.pdf", "DRAWING1.ZIP", "C.CAB"}) {
      intake::AttachmentRecord a;
      a.SubID = "SUB1";
      a.AttachName = a.OrigName = name;
      atts.push_back(a);
    }
    std::vector<docreg::DocumentRecord> docs(atts.size());
    intake::AssignAttachMents(ctx, "SUB1", atts, path, docs, sub);
  }
  fuzz::clear_scratch();
  return 0;
}
