/*
 * Keeps, per path string, the detected format and a fully parsed workbook in a process-wide map
 * guarded by one mutex. An entry is valid while a stat stamp of size, nanosecond modification
 * time, inode and device still matches. The lock is not held while detecting or parsing, so two
 * callers may both do the work, and the last to store wins. Failures are never stored.
 */
#include "platform/sheet/template_cache.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexra::platform::sheet {

namespace {

struct Stamp {
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  ino_t inode = 0;
  dev_t device = 0;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Example: 2 s and 5 ns give 2000000005.
  return Stamp{st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
               st.st_ino, st.st_dev};
}

struct Kept {
  Stamp stamp;
  std::optional<Format> format;
  // Held by shared pointer so a caller can copy it after the lock is released, even if the entry
  // is replaced meanwhile.
  std::shared_ptr<const Workbook> workbook;  // parsed whole; only ever copied
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, Kept>& kept() {
  static std::map<std::string, Kept> k;
  return k;
}

// The entry of the path as it stands now: emptied when the file changed.
Kept& entry(const std::string& key, const Stamp& now) {
  Kept& k = kept()[key];
  // A changed file drops both the format and the workbook.
  if (!(k.stamp == now)) k = Kept{now, std::nullopt, nullptr};
  return k;
}

}  // namespace

Result<Format> template_format(const std::filesystem::path& path) {
  auto now = stamp_of(path);
  // Without a stamp nothing is kept; detect_format reports why.
  if (!now) return detect_format(path);  // its error
  {
    std::lock_guard<std::mutex> g(lock());
    if (Kept& k = entry(path.string(), *now); k.format) return *k.format;
  }
  auto f = detect_format(path);
  if (!f) return f;
  std::lock_guard<std::mutex> g(lock());
  entry(path.string(), *now).format = *f;
  return f;
}

Result<Workbook> open_template(const std::filesystem::path& path, const ConvertOptions& convert) {
  auto now = stamp_of(path);
  if (!now) return Workbook::open(path, convert);  // its error
  std::shared_ptr<const Workbook> master;
  {
    std::lock_guard<std::mutex> g(lock());
    master = entry(path.string(), *now).workbook;
  }
  if (!master) {
    auto wb = Workbook::open(path, convert);
    if (!wb) return wb.error();
    // Parsed before sharing, so copies share parsed parts instead of each parsing.
    wb->parse_all();
    master = std::make_shared<const Workbook>(std::move(*wb));
    std::lock_guard<std::mutex> g(lock());
    entry(path.string(), *now).workbook = master;
  }
  // The copy is made outside the lock, from a master no caller writes to.
  return master->copy();
}

}  // namespace vexra::platform::sheet
