/*
 * Writes a ZIP file with libarchive from a list of entries exactly as given: regular files,
 * directories and symlinks, stored or deflated, optionally encrypted. Files can consist of many
 * zero bytes written from one reused buffer, so large entries need no matching memory. check turns
 * any libarchive failure into an exception that carries libarchive's own message.
 */
#include "support/zip_fixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace vexra::testing {

namespace {
void check(archive* a, int r, const char* what) {
  // ARCHIVE_WARN and better pass; only codes below it, the failed and fatal ones, throw.
  if (r < ARCHIVE_WARN)
    throw std::runtime_error(std::string(what) + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
}
}  // namespace

void write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries,
               const ZipOptions& options) {
  archive* a = archive_write_new();
  check(a, archive_write_set_format_zip(a), "zip format");
  // Compression and encryption options must be set before the archive is opened.
  check(a, archive_write_set_options(a, options.deflate ? "zip:compression=deflate" : "zip:compression=store"),
        "compression");
  if (!options.password.empty()) {
    check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "encryption");
    check(a, archive_write_set_passphrase(a, options.password.c_str()), "passphrase");
  }
  check(a, archive_write_open_filename(a, file.c_str()), "open");
  // One zeroed MiB is reused for every zero-filled entry.
  std::string zeros(1 << 20, '\0');
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    // A fixed modification time makes every run write the same headers.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.type) {
      case ZipEntry::Type::directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case ZipEntry::Type::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case ZipEntry::Type::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // With declare_sizes off, no size is set, so the header carries none.
        if (options.declare_sizes) archive_entry_set_size(entry, e.zeros ? e.zeros : e.data.size());
        break;
    }
    check(a, archive_write_header(a, entry), "header");
    if (e.type == ZipEntry::Type::file) {
      if (e.zeros) {
        // The zeros are written in pieces of at most one MiB. For example, 2.5 MiB goes as 1 MiB,
        // 1 MiB and then 0.5 MiB.
        for (std::uint64_t left = e.zeros; left > 0;) {
          std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
          // A negative result is forced through check as fatal, so the exception carries the
          // archive's message.
          if (archive_write_data(a, zeros.data(), n) < 0) check(a, ARCHIVE_FATAL, "data");
          left -= n;
        }
      } else if (!e.data.empty() && archive_write_data(a, e.data.data(), e.data.size()) < 0) {
        check(a, ARCHIVE_FATAL, "data");
      }
    }
    archive_entry_free(entry);
  }
  // Closing the archive writes its central directory; an archive that fails here is not a complete
  // ZIP.
  check(a, archive_write_close(a), "close");
  archive_write_free(a);
}

}  // namespace vexra::testing
