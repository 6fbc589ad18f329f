// The detail file (".CSV"): positional items into the field map and the records, with and
// without the description line, in either charset a site may set.
#include "harness.h"
#include "intake/detail_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  const auto path = fuzz::write_input("TAG.CSV", fuzz::as_view(data, size));
  for (bool has_desc : {false, true}) {
    fuzz::IntakeHarness h;
    h.settings.SUBFILEHASDESC = has_desc;
    if (has_desc) h.state.detail_charset = "utf-8";
    auto ctx = h.context();
    store::SubmissionRecord sub;
    sub.SubID = "SUB1";
    docreg::DocumentRecord doc;
    intake::RegisterSubDetails(ctx, sub, path, doc, "SUB1", has_desc ? "BC1" : "");
    fuzz::expect_clean_submission(sub, h.sub_fields);
  }
  fuzz::clear_scratch();
  return 0;
}
