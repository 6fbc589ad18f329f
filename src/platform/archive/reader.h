// One forward pass over an archive's entries with libarchive (inside this layer only).
// It opens exactly the format found by content, decodes names to UTF-8, and enforces the
// entry count and time budget of the limits on every step.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/archive/archive.h"

struct archive;
struct archive_entry;

namespace vexra::platform::archive::detail {

class Reader {
 public:
  // Errc::parse when the file is neither a ZIP nor a cabinet.
  static Result<std::unique_ptr<Reader>> open(const std::filesystem::path& file,
                                              const Limits& limits);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next entry, nullopt after the last.
  Result<std::optional<Entry>> next();

  // Streams the current entry's data to `sink` in blocks; corrupt data (bad checksum or
  // CRC included) is Errc::parse, encrypted data Errc::unsupported.
  using Sink = std::function<Status(std::string_view block)>;
  Status read_data(const Sink& sink);

  // Errc::timeout once the budget is spent.
  Status check_time() const;

  Format format() const { return format_; }
  std::uint64_t archive_size() const { return archive_size_; }

 private:
  Reader() = default;
  Error failure(const char* what) const;

  struct LocaleGuard;
  std::unique_ptr<LocaleGuard> locale_;
  ::archive* a_ = nullptr;
  ::archive_entry* current_ = nullptr;
  bool opened_ = false;
  std::filesystem::path file_;
  Format format_ = Format::unknown;
  std::uint64_t archive_size_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t max_entries_ = 0;
  std::chrono::milliseconds budget_{0};
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vexra::platform::archive::detail
