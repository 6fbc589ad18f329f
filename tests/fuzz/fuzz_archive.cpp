// ZIP and cabinet archives: format told, listed and extracted into a folder under small
// limits. Everything extracted must sit directly in the folder under a UTF-8 name, and nothing
// else may appear anywhere in the scratch folder.
#include <cstdlib>

#include "harness.h"
#include "platform/archive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  namespace fs = std::filesystem;
  namespace ar = platform::archive;
  const fs::path input = fuzz::write_input("input.bin", fuzz::as_view(data, size));
  const fs::path dest = fuzz::scratch() / "out" / "dest";
  const ar::Limits limits{.max_entries = 200,
                          .max_total_bytes = 4u << 20,
                          .max_ratio = 100,
                          .ratio_floor = 1u << 20,
                          .time_budget = std::chrono::milliseconds(2000)};
  (void)ar::detect_format(input);
  using fuzz::is_utf8;
  if (auto entries = ar::list_entries(input, limits))
    for (const auto& e : *entries)
      if (!is_utf8(e.stored_name)) std::abort();
  auto files = ar::extract(input, dest, limits);
  if (files) {
    for (const auto& f : *files)
      if (f.path.parent_path() != dest || !fs::is_regular_file(fs::symlink_status(f.path)) ||
          !is_utf8(f.stored_name) || !is_utf8(f.path.filename().string()))
        std::abort();
    (void)ar::first_file(*files);
  }
  // Only the input and the destination's own files may exist: nothing staged is left over
  // and nothing landed beside the destination.
  std::size_t expected = 1 + (files ? files->size() : 0);
  std::size_t found = 0;
  for (const auto& e : fs::recursive_directory_iterator(fuzz::scratch())) {
    if (e.is_directory() && !e.is_symlink()) continue;
    ++found;
  }
  if (found != expected) std::abort();
  fuzz::clear_scratch();
  return 0;
}
