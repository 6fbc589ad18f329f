// A small tmpfs mounted over a folder for the life of the object, so that a test meets a full
// or read-only disk for real. Mounting needs the right to (root); mounted() says whether it
// worked, and why_not() why not.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vexra::testing {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

  // Takes every free byte (a file ".filler" at the top), or gives them back.
  bool fill();
  void empty();
  // Mounts it again read-only, or writable.
  bool read_only(bool on);

 private:
  std::filesystem::path folder_;
  std::string size_option_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace vexra::testing
