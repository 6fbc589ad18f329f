// The floor an intake run is compared with: the least work any intake of the same mails must
// do, namely write their attachment bytes into a storage tree and insert one row per filed
// document into a SQLite table in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::bench {

struct FloorFile {
  std::string folder;  // one per submission
  std::string name;
  std::string data;
};

struct FloorRun {
  double wall_seconds = 0;
  std::uint64_t bytes = 0;
};

// The files of the i-th submission (from 1).
using FloorFiles = std::function<Result<std::vector<FloorFile>>(int i)>;

// Writes the files of submissions 1..n under root/store/<folder>/<name> and inserts `rows`
// rows into a fresh table of root/floor.db; times the writes and the inserts together, not
// the making of the files (one submission's are held at a time).
Result<FloorRun> run_floor(const std::filesystem::path& root, int n, const FloorFiles& files, std::int64_t rows);

}  // namespace vexra::bench
