// Scratch folders for workbook work.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace vexra::platform::sheet {

// A scratch folder under the system temporary folder, removed with the object.
class ScratchDir {
 public:
  static Result<ScratchDir> make(const char* prefix);
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir& operator=(ScratchDir&&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

}  // namespace vexra::platform::sheet
