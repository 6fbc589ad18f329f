// The second floor: the files, renames and rows an intake of the same mails must make, made
// with plain system calls. Per submission: its attachments written into a work folder, the
// zip's document expanded beside them, a workbook and a receipt written there, the workbook
// and the four drawings copied into the storage tree, the receipt's mail delivered to an
// outbox (fsync, as mail handed over must be), the mail moved to its folder (a rename), a
// hundred log lines appended, and its register and log rows inserted in one SQLite
// transaction; then the work folder removed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "floor.h"
#include "platform/result.h"

namespace vexra::bench {

struct SameFilesShape {
  std::int64_t rows_per_submission = 17;     // 5 register rows, a dozen log rows
  std::size_t workbook_bytes = 16 * 1024;    // the filled workbook
  std::size_t receipt_bytes = 4 * 1024;      // the filled receipt and its mail
  int log_lines = 100;
};

// Times all of it, not the making of the attachments.
Result<FloorRun> run_same_files_floor(const std::filesystem::path& root, int n, const FloorFiles& files,
                                      const SameFilesShape& shape = {});

}  // namespace vexra::bench
