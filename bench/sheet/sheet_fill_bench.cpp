// Fills per second: copy a 20-name, two-sheet template to a blank, open it, set every
// name (numbers, text and a multi-line list), save it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/sheet/scratch_dir.h"
#include "platform/sheet/workbook.h"
#include "platform/sheet/xlsx_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace vexra::platform::sheet;

// Both sheets get 60 rows of labelled cells A–F. There are 20 defined names: Field0–Field17 at
// Submission!H1–H18, AppNo at Print!B2, and Attachments as the two-cell range Print!B4:B5.
BuilderBook twenty_names() {
  BuilderBook b;
  std::string rows;
  for (int r = 1; r <= 60; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (char c : std::string("ABCDEF"))
      rows += std::string("<c r=\"") + c + std::to_string(r) + "\" s=\"1\" t=\"inlineStr\"><is><t>label</t></is></c>";
    rows += "</row>";
  }
  b.sheets = {{"Submission", rows}, {"Print", rows}};
  for (int i = 0; i < 18; ++i)
    b.names.push_back({"Field" + std::to_string(i), "Submission!$H$" + std::to_string(i + 1), std::nullopt});
  b.names.push_back({"AppNo", "Print!$B$2", std::nullopt});
  b.names.push_back({"Attachments", "Print!$B$4:$B$5", std::nullopt});
  return b;
}

// The scratch directory, the template and the list are made once, outside the timed loop.
void BM_FillTemplate(benchmark::State& state) {
  auto scratch = ScratchDir::make("vexra-sheet-bench-");
  if (!scratch) {
    state.SkipWithError(scratch.error().message.c_str());
    return;
  }
  fs::path tmpl = scratch->path() / "template.xlsx";
  fs::path blank = scratch->path() / "SUB1_01_01.XLS";
  if (!write_xlsx(tmpl, twenty_names()).ok()) {
    state.SkipWithError("cannot write the template");
    return;
  }
  std::string list;
  // Twelve lines, each ended by CRLF, fill the multi-line Attachments range.
  for (int i = 0; i < 12; ++i) list += "drawing" + std::to_string(i) + ".pdf - Proposed elevation\r\n";
  for (auto _ : state) {
    // Each iteration overwrites the blank with the template, so every fill starts from the same
    // file.
    fs::copy_file(tmpl, blank, fs::copy_options::overwrite_existing);
    auto wb = Workbook::open(blank);
    if (!wb) {
      state.SkipWithError(wb.error().message.c_str());
      return;
    }
    for (int i = 0; i < 18; ++i)
      wb->set_name("Field" + std::to_string(i), i % 2 ? std::to_string(1000 + i) : "Some applicant text");
    wb->set_name("AppNo", "SUB12345");
    wb->set_name("Attachments", list);
    if (!wb->save(blank).ok()) {
      state.SkipWithError("save failed");
      return;
    }
  }
  // Each iteration counts as one item, so the reported rate is fills per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
